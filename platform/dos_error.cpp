// The host's errno values as DOS error numbers.
#include "platform/dos_error.h"

#include <cerrno>

namespace platform {

DosError DosErrorFromErrno(int host_errno) {
  switch (host_errno) {
    case 0:
      return DosError::Ok;
    case ENOENT:
      return DosError::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::PathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return DosError::AccessDenied;
    case EBADF:
      return DosError::InvalidHandle;
    case ENOMEM:
      return DosError::InsufficientMemory;
    case ENXIO:
    case ENODEV:
      return DosError::DriveNotReady;
    case EIO:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosError::DiskWriteError;
    default:
      // DOS answers access denied to most refusals it has no better word for.
      return DosError::AccessDenied;
  }
}

}  // namespace platform
