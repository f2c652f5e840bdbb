# The LZMA SDK's C sources come from Debian's 7zip source package at set-up
# time and are built here as a static library; they are never committed.
set(_sdk "${VESK_LZMA_SDK_DIR}/C")
if(NOT EXISTS "${_sdk}/LzmaEnc.c")
  message(FATAL_ERROR "LZMA SDK sources not found in ${_sdk}: run scripts/setup.sh first")
endif()
add_library(lzmasdk STATIC
  ${_sdk}/LzmaEnc.c ${_sdk}/LzmaDec.c ${_sdk}/LzFind.c ${_sdk}/LzFindMt.c
  ${_sdk}/LzFindOpt.c ${_sdk}/Threads.c ${_sdk}/CpuArch.c ${_sdk}/Alloc.c
  ${_sdk}/Ppmd8.c ${_sdk}/Ppmd8Enc.c ${_sdk}/Ppmd8Dec.c)
target_include_directories(lzmasdk SYSTEM PUBLIC ${_sdk})
target_compile_definitions(lzmasdk PRIVATE _GNU_SOURCE)
# Third-party code: no project warnings, and no sanitizers (its unaligned
# reads are deliberate on x86).
target_compile_options(lzmasdk PRIVATE -w -fno-sanitize=all)
target_link_libraries(lzmasdk PUBLIC Threads::Threads)
