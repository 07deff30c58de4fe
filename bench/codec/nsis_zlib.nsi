; A silent NSIS installer of a folder, zlib (NSIS's default, not solid), for
; size and speed comparison with packages of the same files.
; makensis -DSOURCE=/path/to/folder -DOUT=/path/to/out.exe nsis_zlib.nsi
Unicode true
SetCompressor zlib
OutFile "${OUT}"
InstallDir "$TEMP\tarn-bench-nsis"
SilentInstall silent
RequestExecutionLevel user
ShowInstDetails nevershow
Section
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}/*"
SectionEnd
