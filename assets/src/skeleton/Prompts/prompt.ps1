# Opens a PowerShell prompt in the zendrel folder, with its Scripts folder first on the path.
# The shortcut starts this file with -NoExit, so the window stays open afterwards.
$prefix = Split-Path -Parent $PSScriptRoot
Set-Location -LiteralPath $prefix
$env:Path = (Join-Path $prefix 'Scripts') + ';' + $env:Path
$Host.UI.RawUI.WindowTitle = 'zendrel'
Write-Host 'zendrel'
Write-Host 'by Brennick'
