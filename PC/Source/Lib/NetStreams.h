// Byte streams of the network class library: abstract input and output,
// a forwarding output with print helpers, the console writer and the TCP
// socket's reader and writer.
#pragma once

#include <cstdint>

class TcpSocket;

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual uint32_t WriteByte(uint8_t byte) = 0;
  virtual uint32_t Write(const void* data, uint32_t length) = 0;
};

class ForwardingStream : public OutputStream {
 public:
  explicit ForwardingStream(OutputStream* target) : target_(target) {}
  uint32_t WriteByte(uint8_t byte) override { return target_ ? target_->WriteByte(byte) : 0; }
  uint32_t Write(const void* data, uint32_t length) override { return target_ ? target_->Write(data, length) : 0; }
  // Formats into a 1024-byte buffer and writes it.
  uint32_t Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The text, or "<null>" for a null pointer.
  uint32_t WriteString(const char* text);

 private:
  OutputStream* target_;
};

class ConsoleWriter : public OutputStream {
 public:
  uint32_t WriteByte(uint8_t byte) override;
  uint32_t Write(const void* data, uint32_t length) override;
};

class SocketWriter : public OutputStream {
 public:
  explicit SocketWriter(TcpSocket* socket) : socket_(socket) {}
  // One send; anything short closes the socket and gives 0.
  uint32_t WriteByte(uint8_t byte) override;
  uint32_t Write(const void* data, uint32_t length) override;

 private:
  TcpSocket* socket_;
};

class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual int32_t IsReadable() = 0;
  virtual uint32_t Available() = 0;
  virtual int32_t ReadByte(uint8_t* out) = 0;
  virtual int32_t Read(void* buffer, uint32_t length) = 0;
};

// Every read first waits for the socket with the socket's time-out.
class SocketReader : public InputStream {
 public:
  explicit SocketReader(TcpSocket* socket) : socket_(socket) {}
  int32_t IsReadable() override;
  uint32_t Available() override { return 0; }
  int32_t ReadByte(uint8_t* out) override;
  // The bytes of one receive (a count, or -1 on a failed receive); 0 on a
  // time-out (the socket stays open) or when the peer closed (it is closed).
  int32_t Read(void* buffer, uint32_t length) override;

 private:
  TcpSocket* socket_;
};

// The library's error stream (to the standard output).
ForwardingStream& net_ErrorStream();
