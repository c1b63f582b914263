@echo off
rem Control script of zendrel: runs the agent's command line inside its runtime environment
rem and hands back its exit status.
setlocal
if not defined ZENDREL_HOME for %%I in ("%~dp0..") do set "ZENDREL_HOME=%%~fI"
call "%ZENDREL_HOME%\env\Scripts\activate.bat" "%ZENDREL_HOME%"
"%ZENDREL_HOME%\env\Scripts\zendrel.exe" %*
exit /b %ERRORLEVEL%
