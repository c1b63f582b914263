@echo off
rem Opens a Command Prompt in the zendrel folder, with its Scripts folder first on the path.
for %%I in ("%~dp0..") do set "ZENDREL_PREFIX=%%~fI"
cd /d "%ZENDREL_PREFIX%"
set "PATH=%ZENDREL_PREFIX%\Scripts;%PATH%"
set ZENDREL_PREFIX=
title zendrel
echo zendrel
echo by Brennick
"%ComSpec%" /k
