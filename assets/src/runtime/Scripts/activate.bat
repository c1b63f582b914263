@echo off
rem Puts the zendrel runtime first on the search path. The argument is the installation
rem folder; without one, the folder that holds this runtime.
if "%~1"=="" (
  for %%I in ("%~dp0..\..") do set "ZENDREL_ENV=%%~fI\env"
) else (
  set "ZENDREL_ENV=%~1\env"
)
set "PATH=%ZENDREL_ENV%\Scripts;%PATH%"
