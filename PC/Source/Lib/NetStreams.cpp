/*
 * Implements the byte streams that the socket and console code write to and read from. The socket
 * reader and writer borrow a TcpSocket and close it on most failures, so callers learn of a broken
 * connection from IsOpen as well as from the return value.
 */
#include "PC/Source/Lib/NetStreams.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "PC/Source/Lib/TcpSocket.h"

uint32_t ForwardingStream::Printf(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // Longer text is cut to 1023 characters. strlen counts what the buffer holds, whereas vsnprintf
  // returns the untruncated length.
  return Write(buffer, static_cast<uint32_t>(std::strlen(buffer)));
}

uint32_t ForwardingStream::WriteString(const char* text) {
  if (!text) text = "<null>";
  return Write(text, static_cast<uint32_t>(std::strlen(text)));
}

uint32_t ConsoleWriter::WriteByte(uint8_t byte) {
  std::fputc(byte, stdout);
  return 1;
}

uint32_t ConsoleWriter::Write(const void* data, uint32_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < length; ++i) std::fputc(p[i], stdout);
  return length;
}

uint32_t SocketWriter::WriteByte(uint8_t byte) { return Write(&byte, 1) == 1 ? 1 : 0; }

uint32_t SocketWriter::Write(const void* data, uint32_t length) {
  if (!socket_ || !socket_->IsOpen()) return 0;
  int32_t sent = host_Send(socket_->Handle(), data, static_cast<int32_t>(length));
  if (sent < 0 || static_cast<uint32_t>(sent) < length) {
    // After a partial send the peer could no longer tell where the next message starts, so the
    // connection is given up.
    socket_->Close();
    return 0;
  }
  return length;
}

int32_t SocketReader::IsReadable() {
  if (!socket_ || !socket_->IsOpen()) return 0;
  const HOST_SOCKET s = socket_->Handle();
  const TCP_TIMEOUT t = socket_->GetTimeout();
  // A failed wait (negative) also counts as readable; the read that follows then meets the error
  // and closes the socket.
  return host_WaitReadable(&s, 1, t.seconds, t.microseconds) != 0 ? 1 : 0;
}

int32_t SocketReader::ReadByte(uint8_t* out) {
  if (!socket_ || !socket_->IsOpen() || !out) return 0;
  const HOST_SOCKET s = socket_->Handle();
  const TCP_TIMEOUT t = socket_->GetTimeout();
  int32_t ready = host_WaitReadable(&s, 1, t.seconds, t.microseconds);
  // A time-out and a lost connection both give 0; only the latter closes the socket.
  if (ready == 0) return 0;
  if (ready < 0 || host_Recv(s, out, 1) != 1) {
    socket_->Close();
    return 0;
  }
  return 1;
}

int32_t SocketReader::Read(void* buffer, uint32_t length) {
  if (!socket_ || !socket_->IsOpen()) return 0;
  const HOST_SOCKET s = socket_->Handle();
  const TCP_TIMEOUT t = socket_->GetTimeout();
  int32_t ready = host_WaitReadable(&s, 1, t.seconds, t.microseconds);
  if (ready == 0) return 0;
  if (ready < 0) {
    socket_->Close();
    return 0;
  }
  int32_t n = host_Recv(s, buffer, static_cast<int32_t>(length > 0x7FFFFFFFu ? 0x7FFFFFFFu : length));
  // A receive of 0 means the peer has closed; a negative result is passed on with the socket left
  // open.
  if (n == 0) socket_->Close();
  return n;
}

ForwardingStream& net_ErrorStream() {
  // Local statics are built on first use, so the local host's constructor can already report
  // errors before main runs.
  static ConsoleWriter console;
  static ForwardingStream out(&console), error(&console);
  (void)out;
  return error;
}
