/* Added to the linker's own script for the packed tarnsfx.exe: the loader's
   objects (their sections renamed to .ldr.*, loader_objects.cmake) form a
   section of their own after the stub's code and data, which the packer
   compresses and the loader unpacks. */
SECTIONS
{
  .start BLOCK(__section_alignment__) :
  {
    *(.ldr.text*)
    *(.ldr.rdata*)
    *(.ldr.data*)
    *(.ldr.bss*)
  }
}
INSERT AFTER .bss;
