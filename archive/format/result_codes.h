#pragma once
// Result values of the archive library. 0 is success; a value from a lower
// layer is passed on unchanged. The container layer (RDA*), the volume set
// and the scratch-buffer set-up use their own conventions, documented there.

enum TarnResult : int {
  TARN_OK = 0,
  TARN_ERR_STUB_RESOURCE = 1,        // stub resource missing or not writable
  TARN_ERR_DECODE = 2,               // decoder's own result for an undecodable stream
  TARN_ERR_SETUP = 3,                // version resource, container, payload or volume set set-up
  TARN_ERR_NOT_OPEN = 4,             // archive / media not open
  TARN_ERR_MEDIA_OPEN = 5,           // media already open
  TARN_ERR_WRITE = 6,                // write failed
  TARN_ERR_READ = 7,                 // read failed, or header's volume set unopenable
  TARN_ERR_OPEN = 8,                 // no archive, cannot open, no payload, wrong signature
  TARN_ERR_DESCRIPTOR_WRITE = 9,     // writing a descriptor or the sub-header failed
  TARN_ERR_NULL_POINTER = 10,
  TARN_ERR_HEADER_VERSION = 11,      // unsupported header version
  TARN_ERR_READ_ONLY = 12,           // write to a read-only archive
  TARN_ERR_NOT_OPEN_ENTRY = 13,      // descriptor or file entry not open
  TARN_ERR_ALREADY_OPEN = 14,
  TARN_ERR_NO_DESCRIPTOR = 15,       // no such descriptor
  TARN_ERR_WRITE_BACK = 16,          // writing back a descriptor or file record failed
  TARN_ERR_NO_SCRATCH = 17,          // scratch buffer cannot be allocated
  TARN_ERR_COMPRESS = 18,            // compressing a block failed
  TARN_ERR_BAD_BLOCK = 19,           // compressed block without its tag, or undecodable
  TARN_ERR_NOT_FILE_ENTRY = 20,      // descriptor is not a file entry
  TARN_ERR_NO_MORE_ENTRIES = 21,     // no (more) matching entries
  TARN_ERR_SOURCE_OPEN = 22,         // source/image cannot be opened or positioned
  TARN_ERR_TOO_LONG = 23,            // entry decodes to more than its recorded length
  TARN_ERR_OUTPUT_CREATE = 24,       // output file cannot be created (or unsafe name)
  TARN_ERR_ABORTED = 25,
  TARN_ERR_DESCRIPTOR_OPEN = 27,     // descriptor object already open
  // Codes of our own, beyond the classic set.
  TARN_ERR_APPEND_UNSUPPORTED = 28,  // new descriptors only in archives this object created
  TARN_ERR_PATH_TOO_LONG = 29,       // a path does not fit its fixed buffer
  TARN_ERR_BAD_ARGUMENT = 30,        // an argument out of its allowed range
  TARN_ERR_DAMAGED_INDEX = 31,       // block count, descriptor chain or an entry's extent do not fit
  TARN_ERR_NO_WRITING_SIDE = 32,     // this image of the library only reads (the stub)
};

// A short English description of a result value, for tools and logs.
inline const char* TarnResultText(int result) {
  switch (result) {
    case TARN_OK: return "success";
    case TARN_ERR_STUB_RESOURCE: return "stub resource missing or not writable";
    case TARN_ERR_DECODE: return "compressed data cannot be decoded";
    case TARN_ERR_SETUP: return "version resource, container, payload entry or volume set cannot be set up";
    case TARN_ERR_NOT_OPEN: return "archive not open";
    case TARN_ERR_MEDIA_OPEN: return "media already open";
    case TARN_ERR_WRITE: return "write failed";
    case TARN_ERR_READ: return "read failed, or the volume set named by the header cannot be opened";
    case TARN_ERR_OPEN: return "not an archive: cannot be opened, no payload entry or wrong signature";
    case TARN_ERR_DESCRIPTOR_WRITE: return "writing a descriptor or the sub-header failed";
    case TARN_ERR_NULL_POINTER: return "null pointer argument";
    case TARN_ERR_HEADER_VERSION: return "unsupported header version";
    case TARN_ERR_READ_ONLY: return "archive is read-only";
    case TARN_ERR_NOT_OPEN_ENTRY: return "descriptor or file entry not open";
    case TARN_ERR_ALREADY_OPEN: return "already open";
    case TARN_ERR_NO_DESCRIPTOR: return "no such descriptor";
    case TARN_ERR_WRITE_BACK: return "writing back a descriptor or file record failed";
    case TARN_ERR_NO_SCRATCH: return "scratch buffer cannot be allocated";
    case TARN_ERR_COMPRESS: return "compressing a block failed";
    case TARN_ERR_BAD_BLOCK: return "damaged block: missing tag, undecodable or wrong checksum";
    case TARN_ERR_NOT_FILE_ENTRY: return "descriptor is not a file entry";
    case TARN_ERR_NO_MORE_ENTRIES: return "no (more) matching entries";
    case TARN_ERR_SOURCE_OPEN: return "source file cannot be opened or positioned";
    case TARN_ERR_TOO_LONG: return "entry decodes to more bytes than its recorded length";
    case TARN_ERR_OUTPUT_CREATE: return "output file cannot be created";
    case TARN_ERR_ABORTED: return "operation aborted";
    case TARN_ERR_DESCRIPTOR_OPEN: return "descriptor object already open";
    case TARN_ERR_APPEND_UNSUPPORTED: return "appending to an existing archive is not supported";
    case TARN_ERR_PATH_TOO_LONG: return "path too long";
    case TARN_ERR_BAD_ARGUMENT: return "argument out of range";
    case TARN_ERR_DAMAGED_INDEX: return "damaged archive: its table of contents is inconsistent or does not fit the file";
    case TARN_ERR_NO_WRITING_SIDE: return "this image of the library only reads archives; create them with tarnpack";
    default: return "unknown result";
  }
}
