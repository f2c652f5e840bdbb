#pragma once

// The public contract of libveskzipcore: the records, the messages and the
// engine classes that callers construct.
#include "veskzipcore/VeskZipCoreExport.h"
#include "veskzipcore/common/ArchiveReader.h"
#include "veskzipcore/common/EngineProtocol.h"
#include "veskzipcore/common/Messages.h"
#include "veskzipcore/common/Records.h"
#include "veskzipcore/common/ReplaceRule.h"
#include "veskzipcore/stream/CBZip2Unpacker.h"
#include "veskzipcore/stream/CGZipUnpacker.h"
#include "veskzipcore/stream/CStreamUnpacker.h"
#include "veskzipcore/stream/CXzUnpacker.h"
#include "veskzipcore/tar/CTarUnpacker.h"
#include "veskzipcore/zip/CZipPacker.h"
#include "veskzipcore/zip/CZipUnpacker.h"
#include "veskzipcore/zip/ZipCoderTypes.h"
#include "veskzipcore/zip/ZipMethodDecoder.h"
#include "veskzipcore/zip/ZipMethodEncoder.h"
