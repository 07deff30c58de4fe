#include "archive/media/rda_container.h"
int RDAattach(int, RDA_FILE* c) { if (c) c->fd = -1; return -1; }
int RDAopenfile(const char*, int, RDA_FILE*) { return -1; }
void RDAdetach(RDA_FILE*) {}
int RDAopen(RDA_FILE*) { return -1; }
int RDAcreat(RDA_FILE*) { return -1; }
int RDAread(RDA_FILE*, int, void*, uint32_t) { return -1; }
int RDAwrite(RDA_FILE*, int, const void*, uint32_t) { return -1; }
int RDAlseek(int, uint32_t) { return -1; }
int RDAclose(RDA_FILE*, int) { return -1; }
int RDAstartimage(const char*) { return 22; }
