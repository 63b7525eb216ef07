// Saved replays and the temporary replay's place.
#include "Source/g_record.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "PC/Source/Main/Config.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "Source/g_main.h"
#include "Source/g_String.h"

// Keeps saved replays as a linked list of nodes filled from file headers, and moves whole replay
// files between their saved names and the temporary one. record_Init scans the folder and sets
// replay_FilePath, the path through which the replay module reads and writes. record_SaveReplay
// puts a name and time into a loaded copy, writes it under a free name and adds a node;
// record_LoadAsTemporary goes the other way and leaves the list alone. The list owns its nodes,
// and each loaded buffer goes back to the file object that gave it.
REPLAY_INFO* record_List = nullptr;

namespace {

// The recordings folder with its trailing backslash, or "".
std::string Folder() {
  std::string f = game_Globals.prefs.pathRecordings;
  if (!f.empty() && f.back() != '\\' && f.back() != '/') f += '\\';
  return f;
}

// The size test comes first, so callers may read a whole REPLAY_HEADER from data after a 1. Field
// ranges are not looked at here; replay_HeaderCheck does that before playback.
bool IsReplay(const void* data, uint32_t size) {
  return data && size >= sizeof(REPLAY_HEADER) && static_cast<const uint8_t*>(data)[0] == REPLAY_ID;
}

// A node from a replay's header, its texts terminated.
void FillNode(REPLAY_INFO* node, const REPLAY_HEADER& h, const char* path) {
  // The header's title may fill all 24 bytes without a terminator, so the last byte is given up
  // for one.
  std::memcpy(node->name, h.name, RECORD_NAME_SIZE);
  node->name[RECORD_NAME_SIZE - 1] = 0;
  string_CopyN(node->path, path, RECORD_PATH_SIZE);
  std::memcpy(node->driver, h.car[0].name, REPLAY_NAME_SIZE);
  node->driver[REPLAY_NAME_SIZE] = 0;
  node->saveTime = h.saveTime;
  // Location 2 with track 3 gives 0x20003.
  node->track = uint32_t{h.location} << 16 | h.track;
  node->raceTime = h.car[0].raceTime;
  node->bestLap = h.car[0].bestLap;
  node->light = h.light;
  // Bit 0x4 is where replay_HeaderBuild puts RACE_OPTION_REVERSE, the first entry of its option
  // table.
  node->reverse = (h.flags & 0x4) ? 4 : 0;
}

bool EndsWithKcd(const char* name) {
  const size_t n = std::strlen(name);
  // The length test refuses a bare ".KCD". The temporary replay ends in ".KC" and so stays out of
  // the list.
  return n > 4 && string_EqualNoCase(name + n - 4, ".KCD");
}

// The game's path as the C library opens it.
std::string HostPath(const char* path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

}  // namespace

const char* replay_TempNamePlatform() {
  static char name[RECORD_PATH_SIZE];
  std::snprintf(name, sizeof name, "%s$Temp$.KC", Folder().c_str());
  return name;
}

ZPK310_FileHandler* record_Files() {
  // Asked anew on each call, so the disk object takes over from the private one as soon as it is
  // set.
  if (main_Files.disk) return main_Files.disk;
  static ZPK310_FileHandler own;
  if (!own.IsInitialised()) own.Init("", 0, 0, 0);
  return &own;
}

void record_Init() {
  // A second scan would list every file twice. The test is on the list itself, so after a scan
  // that found nothing a new call scans again.
  if (record_List) {
    LOG_WARNING("record_Init called when already initiated", nullptr, nullptr);
    return;
  }
  const std::string folder = Folder();
  // The folder is made at start-up so that the first race can be recorded.
  if (!folder.empty()) file_CreatePath((folder + "$Temp$.KC").c_str());
  replay_FilePath = HostPath(replay_TempNamePlatform());
  ZPK310_FileHandler* files = record_Files();
  DIR_ENTRY entry{};
  // Dir(1, ...) starts the listing and Dir(0, ...) goes on with it; any result but ZPK_OK ends the
  // loop.
  for (uint32_t r = files->Dir(1, folder.empty() ? ".\\" : folder.c_str(), &entry); r == ZPK_OK;
       r = files->Dir(0, nullptr, &entry)) {
    if (entry.type != ZPK_TYPE_FILE || !EndsWithKcd(entry.name)) continue;
    const std::string path = folder + entry.name;
    // The listed size rules out short files without loading them.
    if (entry.size < sizeof(REPLAY_HEADER)) {
      LOG_WARNING("Illegal replay file '", path.c_str(), "' skipped");
      continue;
    }
    uint32_t size = 0;
    void* data = files->LoadFile(path.c_str(), &size);
    if (!data) {
      LOG_WARNING("Couldn't load replay file '", path.c_str(), "' skipped");
      continue;
    }
    if (!IsReplay(data, size)) {
      LOG_WARNING("Illegal replay file '", path.c_str(), "' skipped");
      files->FreeFile(data);
      continue;
    }
    REPLAY_INFO* node = new REPLAY_INFO{};
    FillNode(node, *static_cast<const REPLAY_HEADER*>(data), path.c_str());
    files->FreeFile(data);
    // Each node goes in front, so the last file listed becomes the head.
    node->next = record_List;
    record_List = node;
  }
}

void record_FreeList() {
  while (record_List) {
    REPLAY_INFO* next = record_List->next;
    delete record_List;
    record_List = next;
  }
}

void record_SaveName(const char* text, int32_t n, char* out, uint32_t size) {
  // "Ann 1" with n = 2 gives "Ann_12.KCD", the same name as "Ann 12" with n = -1;
  // record_SaveReplay's test for an existing file keeps the two apart.
  std::string base;
  for (const char* p = text ? text : ""; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) base += static_cast<char>(c);
    else if (c == ' ') base += '_';
  }
  // A name of nothing would be a hidden ".KCD".
  if (base.empty()) base = "Replay";
  if (n >= 0) base += std::to_string(n);
  std::snprintf(out, size, "%s%s.KCD", Folder().c_str(), base.c_str());
}

int record_SaveReplay(const char* text) {
  ZPK310_FileHandler* files = record_Files();
  // From here each failing return must delete the node and, once loaded, free the data.
  REPLAY_INFO* node = new REPLAY_INFO{};
  string_CopyN(node->name, text ? text : "", RECORD_NAME_SIZE);
  node->saveTime = static_cast<uint32_t>(std::time(nullptr));
  const char* temp = replay_TempNamePlatform();
  uint32_t size = 0;
  void* data = files->LoadFile(temp, &size);
  if (!data) {
    LOG_ERROR("Couldn't find temporary replay file '", temp, "'");
    delete node;
    return 0;
  }
  if (!IsReplay(data, size)) {
    LOG_ERROR("Illegal replay file '", temp, "' not saved");
    files->FreeFile(data);
    delete node;
    return 0;
  }
  // The title and time change only in the loaded copy; the temporary file keeps its own.
  REPLAY_HEADER& h = *static_cast<REPLAY_HEADER*>(data);
  std::memset(h.name, 0, sizeof h.name);
  std::memcpy(h.name, node->name, RECORD_NAME_SIZE - 1);
  h.saveTime = node->saveTime;
  // The first name that stands free: written only where no file stands,
  // so a file made meanwhile is never overwritten.
  char path[RECORD_PATH_SIZE];
  uint32_t r = ZPK_EXISTS;
  // n runs from -1 to 98: the plain name, then 99 numbered ones, 100 tries in all. Any write
  // result other than ZPK_EXISTS ends the search.
  for (int32_t n = -1; n < RECORD_SAVE_NAMES - 1 && r == ZPK_EXISTS; ++n) {
    record_SaveName(text, n, path, sizeof path);
    if (files->GetFileSize(path, nullptr, 0) == ZPK_OK) continue;
    r = files->WriteFileEx(path, data, size, 0, node->saveTime);
  }
  if (r == ZPK_EXISTS) {
    LOG_ERROR("Couldn't find a save name for replay", nullptr, nullptr);
    files->FreeFile(data);
    delete node;
    return 0;
  }
  if (r != ZPK_OK) {
    LOG_ERROR("Can't save replay file '", path, "'");
    files->FreeFile(data);
    delete node;
    return 0;
  }
  // h lies inside data, so the node must be filled before the buffer is freed.
  FillNode(node, h, path);
  files->FreeFile(data);
  LOG_INFO("Saved replay as '", path, "'");
  node->next = record_List;
  record_List = node;
  return 1;
}

int record_LoadAsTemporary(const char* name) {
  ZPK310_FileHandler* files = record_Files();
  uint32_t size = 0;
  void* data = files->LoadFile(name, &size);
  if (!data) {
    LOG_NOTE("Couldn't load replay file '", name, "'");
    return 0;
  }
  if (!IsReplay(data, size)) {
    LOG_NOTE("Illegal replay file '", name, "'");
    files->FreeFile(data);
    return 0;
  }
  const char* temp = replay_TempNamePlatform();
  file_CreatePath(temp);
  // A temporary replay may already stand there, hence the overwrite flag. The data is freed before
  // the result is tested, so both ways out release it.
  const uint32_t r = files->WriteFileEx(temp, data, size, ZPK_WRITE_OVERWRITE, 0);
  files->FreeFile(data);
  if (r != ZPK_OK) {
    LOG_NOTE("Couldn't save temporary replay file '", temp, "'");
    return 0;
  }
  // Changed only after a good write; playback then reads the copy just made, even if the folder
  // preference has changed since record_Init.
  replay_FilePath = HostPath(temp);
  return 1;
}
