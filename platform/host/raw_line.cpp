// Raw bytes on an inherited descriptor.
#include "platform/host/raw_line.h"

// RawLine is all in its header; the moving of bytes is Line's.
