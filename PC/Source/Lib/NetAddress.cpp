/*
 * Resolves hosts into heap-allocated entries that each address object owns, with a null entry
 * standing for a failed lookup. The getters turn that null into 0 or an empty string. The local
 * host is a single shared object whose constructor starts the sockets before it looks up its own
 * name.
 */
#include "PC/Source/Lib/NetAddress.h"

#include <cstdio>

#include "PC/Source/Lib/NetStreams.h"

InetAddress::InetAddress() : entry_(nullptr) {}

InetAddress::InetAddress(const char* host) : entry_(nullptr) {
  HOST_HOSTENT byName;
  if (!host || !host_GetHostByName(host, &byName) || byName.addresses.empty()) return;
  HOST_HOSTENT byAddress;
  if (!host_GetHostByAddr(byName.addresses[0].data(), &byAddress)) return;
  // The reverse lookup's entry is the one kept, so the name and address reported come from it, not
  // from the forward lookup.
  entry_ = new HOST_HOSTENT(byAddress);
}

InetAddress::InetAddress(const InetAddress& other)
    : entry_(other.entry_ ? new HOST_HOSTENT(*other.entry_) : nullptr) {}

InetAddress& InetAddress::operator=(const InetAddress& other) {
  if (this == &other || !other.entry_) return *this;
  // Copying before the delete keeps the old entry intact if the allocation throws.
  HOST_HOSTENT* copy = new HOST_HOSTENT(*other.entry_);
  delete entry_;
  entry_ = copy;
  return *this;
}

InetAddress::~InetAddress() { delete entry_; }

uint32_t InetAddress::GetAddress() const {
  if (!entry_ || entry_->addresses.empty()) return 0;
  const auto& a = entry_->addresses[0];
  // The first byte becomes the highest: 1, 2, 3, 4 gives 0x01020304.
  return uint32_t{a[0]} << 24 | uint32_t{a[1]} << 16 | uint32_t{a[2]} << 8 | a[3];
}

String InetAddress::GetDottedName() const {
  String s;
  if (!entry_ || entry_->addresses.empty()) return s;
  const auto& a = entry_->addresses[0];
  s.Format("%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
  return s;
}

String InetAddress::GetHostName() const { return entry_ ? String(entry_->name.c_str()) : String(); }

const HOST_HOSTENT* InetAddress::GetHostEnt() const { return entry_; }

LocalHostAddress::LocalHostAddress() {
  if (host_WSAStartup() != 0) {
    net_ErrorStream().WriteString("No useable winsock.dll found.");
    return;
  }
  char name[128];
  // Failing here leaves the entry null, so the object exists but reports address 0.
  if (host_GetHostName(name, sizeof name) != 0) return;
  HOST_HOSTENT e;
  if (host_GetHostByName(name, &e)) entry_ = new HOST_HOSTENT(e);
}

String LocalHostAddress::GetHostName() const { return String(entry_ ? entry_->name.c_str() : ""); }

const LocalHostAddress& net_LocalHost() {
  static const LocalHostAddress local;
  return local;
}

namespace {
// Started with the program, as the sockets' users expect.
[[maybe_unused]] const LocalHostAddress& g_startLocalHost = net_LocalHost();
}  // namespace
