@echo off
setlocal DisableDelayedExpansion
rem The folder this script sits in, as cmd.exe itself knows it: whole in any code page.
set "PREFIX=%~dp0"
if not defined PREFIX (
  echo "PREFIX cannot be empty"
  pause
  exit /b 1
)
set "PREFIX=%PREFIX:~0,-1%"
set "NAME="
for %%I in ("%PREFIX%\.") do set "NAME=%%~nxI"
if not defined NAME (
  echo "Refusing to remove a volume or share root: %PREFIX%\"
  pause
  exit /b 1
)
if not exist "%PREFIX%\Scripts\zendrel.bat" (
  echo "No zendrel installation here, Scripts\zendrel.bat is missing: %PREFIX%"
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
rem is gone with the prefix. Wine's cmd.exe holds this file open and lets it go, and the folder
rem with it, only when it ends: there an empty folder and this file do not count as left behind.
set "WINE="
reg query "HKLM\Software\Wine" >nul 2>&1 && set "WINE=1"
(
  call "%%PREFIX%%\Scripts\zendrel.bat" service uninstall
  timeout /t 1 /nobreak >nul
  rmdir /s /q "%USERPROFILE%\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Brennick" >nul
  cd /d "%SystemRoot%"
  rmdir /s /q "%PREFIX%" >nul
  set "LEFT="
  if exist "%PREFIX%\" if not defined WINE set "LEFT=1"
  if exist "%PREFIX%\" for /f "eol=| delims=" %%F in ('dir /b /a "%%PREFIX%%" 2^>nul') do if /i not "%%F"=="%~nx0" set "LEFT=1"
  if defined LEFT (
    echo Failed to remove "%PREFIX%" completely, left in it:
    dir /b /a "%PREFIX%"
    pause
    exit /b 1
  )
  echo Complete
  timeout /t 5
  exit /b 0
)
