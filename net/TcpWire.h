// Byte layouts of the scanner's TCP messages (greeting, request prefix,
// scanner-control header and reply header, application-control requests
// and replies) and the big-endian accessors used to fill and read them.
// Every message is handled as a plain byte array at fixed offsets, so the
// layouts do not depend on the compiler's structure packing.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace TcpWire {

inline void PutBE16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

inline void PutBE32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

inline uint16_t GetBE16(const uint8_t* p)
{
    return (uint16_t)((p[0] << 8) | p[1]);
}

inline uint32_t GetBE32(const uint8_t* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

// --- Greeting, sent by the scanner on every accepted connection ---
constexpr size_t kGreetingSize = 16;
constexpr size_t kGreetingStatus = 8;

// --- Request prefix shared by both ports ---
constexpr size_t kPrefixSize = 24;
constexpr size_t kOffLength = 0;
constexpr size_t kOffKeyCode = 4;
constexpr size_t kOffRequestCode = 8;
constexpr size_t kOffHostMac = 16;
constexpr size_t kHostMacSize = 8;

// Every reply of either port carries its status at offset 8.
constexpr size_t kOffStatus = 8;

// --- Scanner-control request header ---
constexpr size_t kScanReqHeaderSize = 64;
constexpr uint32_t kScanRequestCode = 1;
constexpr size_t kOffCdbLength = 32;
constexpr size_t kOffDataInLength = 36;
constexpr size_t kOffDataOutLength = 40;
constexpr size_t kOffCdb = 48;
constexpr size_t kCdbMax = 16;

// --- Scanner-control reply header ---
constexpr size_t kScanRspHeaderSize = 40;
constexpr size_t kOffScannerStatus = 12;
constexpr uint32_t kScannerStatusCheckCondition = 2;
constexpr uint32_t kScannerStatusBusy = 8;

// Sense data returned by REQUEST SENSE.
constexpr size_t kSenseSize = 18;

// --- Application-control requests ---
constexpr uint32_t kReqReserve = 0x11;
constexpr uint32_t kReqRelease = 0x12;
constexpr uint32_t kReqDeviceInfo = 0x13;
constexpr uint32_t kReqWifiStatus = 0x30;
constexpr uint32_t kReqWifiMode = 0x31;
constexpr uint32_t kReqWifiTool = 0x40;

constexpr size_t kReserveReqSize = 128;
constexpr size_t kReserveOffIfVersion = 32;    // 16 bits
constexpr size_t kReserveOffKeepAlive = 34;    // 8 bits
constexpr size_t kReserveOffClientKind = 36;
constexpr size_t kReserveOffPasswordMode = 40;
constexpr size_t kReserveOffHostIp = 44;       // network byte order as held
constexpr size_t kReserveOffTriggerPort = 48;
constexpr size_t kReserveOffPassword = 52;
constexpr size_t kReservePasswordSize = 48;
constexpr size_t kReserveOffDate = 100;
constexpr size_t kReserveOffTime = 104;
constexpr size_t kReserveOffHostId = 108;
constexpr size_t kHostIdSize = 8;
constexpr size_t kReserveOffBias = 116;
constexpr size_t kReserveRspSize = 20;

constexpr size_t kReleaseReqSize = 32;
constexpr size_t kReleaseOffValue = 24;
constexpr size_t kReleaseRspSize = 16;

constexpr size_t kDeviceInfoReqSize = 32;
constexpr size_t kDeviceInfoRspSize = 112;
constexpr size_t kDeviceInfoOffText = 16;
constexpr size_t kDeviceInfoTextSize = 64;
constexpr size_t kDeviceInfoOffValue = 80;

constexpr size_t kWifiStatusReqSize = 32;
constexpr size_t kWifiStatusRspSize = 32;
constexpr size_t kWifiStatusOffBlock = 16;
constexpr size_t kWifiStatusBlockSize = 16;

constexpr size_t kWifiModeReqSize = 48;
constexpr size_t kWifiModeOffFirst = 24;
constexpr size_t kWifiModeOffSecond = 28;
constexpr size_t kWifiModeRspSize = 16;

constexpr size_t kWifiToolHeaderSize = 36;
constexpr size_t kWifiToolOffDataLength = 34;  // 16 bits
constexpr size_t kWifiToolRspHeaderSize = 20;
constexpr size_t kWifiToolRspOffDataLength = 18;  // 16 bits
constexpr size_t kWifiToolDataMin = 16;
constexpr size_t kWifiToolDataMax = 65532;

// Bodies of replies are received in pieces of at most this size.
constexpr size_t kRecvPiece = 2048;
// Image data of Read is received in pieces of at most this size.
constexpr size_t kReadPiece = 262144;
// Read replies start with the page id and the sequence id.
constexpr size_t kReadIdBytes = 2;
// A busy Read reply carries this many further bytes after the ids.
constexpr size_t kReadBusyExtra = 32;

}  // namespace TcpWire
