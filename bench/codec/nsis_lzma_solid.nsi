; A silent NSIS installer of a folder, LZMA over all files as one solid
; block: the smallest installer NSIS builds, for size and speed comparison
; with packages of the same files.
; makensis -DSOURCE=/path/to/folder -DOUT=/path/to/out.exe nsis_lzma_solid.nsi
Unicode true
SetCompressor /SOLID lzma
OutFile "${OUT}"
InstallDir "$TEMP\tarn-bench-nsis-lzma"
SilentInstall silent
RequestExecutionLevel user
ShowInstDetails nevershow
Section
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}/*"
SectionEnd
