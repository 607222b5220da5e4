#pragma once
// REXON_EXPORT marks the library's exports. The build defines it for the library itself
// (default visibility on ELF; on Windows the .def file lists the exports); elsewhere the
// declarations are plain.
#ifndef REXON_EXPORT
#define REXON_EXPORT
#endif
