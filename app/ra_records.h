// The RemoteAccess records under the application's names: the door, the sample
// builder and the fuzz targets read and write them as app's.
#pragma once

#include "bbs/ra_records.h"

namespace app {

using bbs::ConfigRecord;
using bbs::DecodeConfig;
using bbs::DecodeLastCall;
using bbs::EncodeConfig;
using bbs::EncodeLastCall;
using bbs::kBoardNameOffset;
using bbs::kConfigRecordSize;
using bbs::kHiddenCallerBit;
using bbs::kLastCallRecordSize;
using bbs::kOperatorNameOffset;
using bbs::kSystemLogPathOffset;
using bbs::LastCallRecord;

}  // namespace app
