@echo off
setlocal DisableDelayedExpansion
set "PREFIX={{.Prefix}}"
if not defined PREFIX (
  echo "PREFIX cannot be empty"
  pause
  exit /b 1
)
set "ABSOLUTE="
if "%PREFIX:~1,2%"==":\" set "ABSOLUTE=1"
if "%PREFIX:~1,2%"==":/" set "ABSOLUTE=1"
if "%PREFIX:~0,2%"=="\\" set "ABSOLUTE=1"
if "%PREFIX:~0,2%"=="//" set "ABSOLUTE=1"
if not defined ABSOLUTE (
  echo "PREFIX is not an absolute path"
  pause
  exit /b 1
)
echo This is a zendrel uninstaller and it will
echo.
echo - Unregister zendrel service
echo - Remove "%PREFIX%" COMPLETELY
echo - Remove shortcuts in Start
echo.
echo DO NOT FORGET TO BACKUP CONFIGURATIONS if you will re-install zendrel later
echo.
set "yn="
set /p "yn=Are you sure to continue? [y/N]: "
setlocal EnableDelayedExpansion
if /i not "!yn!"=="y" (
  echo "Cancelled"
  pause
  exit /b 1
)
endlocal
rem One block: cmd.exe reads it whole before running it, so it runs to its end after this file
rem is gone with the prefix.
(
  call "%%PREFIX%%\Scripts\zendrel.bat" service uninstall
  timeout /t 1 /nobreak >nul
  rmdir /s /q "%USERPROFILE%\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Brennick" >nul
  cd /d "%SystemRoot%"
  rmdir /s /q "%PREFIX%" >nul
  echo Complete
  timeout /t 5
  exit /b 0
)
