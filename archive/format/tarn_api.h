#pragma once
// The stub exports the library classes; on Windows every image that links
// the library marks them for export, elsewhere the macro is empty. The stub
// defines it empty itself and exports the names of its list instead.
#if defined(TARN_API)
#elif defined(_WIN32)
#define TARN_API __declspec(dllexport)
#else
#define TARN_API
#endif
