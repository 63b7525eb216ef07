// Host addresses of the network class library: a host resolved by name
// (with its reverse lookup) and held as a copied host entry, and the local
// host, whose construction starts the sockets for the whole program.
#pragma once

#include <cstdint>

#include "Host/Net/HostSockets.h"
#include "PC/Source/Lib/NetString.h"

class InetAddress {
 public:
  InetAddress();
  // Looks the host up by name, then its first address in reverse; either
  // failing leaves the address empty.
  explicit InetAddress(const char* host);
  InetAddress(const InetAddress& other);
  // A deep copy; an empty source leaves this unchanged.
  InetAddress& operator=(const InetAddress& other);
  virtual ~InetAddress();

  // The first address in host byte order; 0 when empty.
  virtual uint32_t GetAddress() const;
  virtual String GetDottedName() const;
  virtual String GetHostName() const;
  virtual const HOST_HOSTENT* GetHostEnt() const;

 protected:
  HOST_HOSTENT* entry_;  // null = empty
};

class LocalHostAddress : public InetAddress {
 public:
  LocalHostAddress();
  String GetHostName() const override;
};

// The program's local host, made before main runs.
const LocalHostAddress& net_LocalHost();
