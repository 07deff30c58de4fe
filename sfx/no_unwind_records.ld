/* Added to the linker's own script for tarnsfx.exe: the stub has no
   exception support and nothing that reads unwind records, so the records
   that the C runtime's and zlib's objects bring are left out. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame*) }
}
INSERT BEFORE .text;
