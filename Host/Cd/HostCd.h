// The MCI "cdaudio" device the game's CD music uses, over a folder of music
// files: the "disc".
//
// The folder (hostcd_SetDiscFolder) holds one file per audio track, named
// "TrackNN" with NN = 02, 03, ... and the extension ".ogg", ".flac" or
// ".wav" (any format libsndfile reads); track 1 is the data track, as on
// the game's CD, and the audio tracks run from 02 without gaps.  A track
// plays by decoding its file on a streaming thread into the host mixer's
// music bus, whose gain is the mixer's CD line (HostMixerLines.h).
//
// Commands (mciSendCommandA):
//   MCI_OPEN    device type "cdaudio" (MCI_OPEN_TYPE, MCI_OPEN_SHAREABLE);
//               fails with MCIERR_HOST_NO_DISC when the folder is missing or
//               holds no track, MCIERR_DEVICE_OPEN when open already
//   MCI_SET     MCI_SET_TIME_FORMAT: MCI_FORMAT_TMSF or MCI_FORMAT_MSF
//   MCI_STATUS  MCI_STATUS_ITEM with MCI_STATUS_LENGTH (a track's length
//               with MCI_TRACK, as MSF: minutes, seconds, frames of 1/75 s),
//               MCI_STATUS_NUMBER_OF_TRACKS, MCI_STATUS_MODE
//               (MCI_MODE_PLAY while streaming, MCI_MODE_PAUSE,
//               MCI_MODE_STOP), MCI_STATUS_CURRENT_TRACK,
//               MCI_STATUS_MEDIA_PRESENT, MCI_STATUS_READY
//   MCI_PLAY    MCI_FROM a TMSF track (the track's start): plays to the end
//               of the disc, one track after the other; MCIERR_OUTOFRANGE
//               for the data track or no such track; MCI_TO is refused
//   MCI_STOP, MCI_PAUSE, MCI_RESUME, MCI_CLOSE
// Every command may come from any thread; commands run one at a time.
#pragma once

#include <cstdint>

#include "Host/Common/HostWinTypes.h"

typedef UINT MCIDEVICEID;
typedef DWORD MCIERROR;
typedef uintptr_t DWORD_PTR;

#define MCI_OPEN 0x0803
#define MCI_CLOSE 0x0804
#define MCI_PLAY 0x0806
#define MCI_STOP 0x0808
#define MCI_PAUSE 0x0809
#define MCI_SET 0x080D
#define MCI_STATUS 0x0814
#define MCI_RESUME 0x0855

#define MCI_NOTIFY 0x00000001
#define MCI_WAIT 0x00000002
#define MCI_FROM 0x00000004
#define MCI_TO 0x00000008
#define MCI_TRACK 0x00000010
#define MCI_OPEN_SHAREABLE 0x00000100
#define MCI_OPEN_ELEMENT 0x00000200
#define MCI_OPEN_TYPE 0x00002000
#define MCI_STATUS_ITEM 0x00000100
#define MCI_SET_TIME_FORMAT 0x00000400

#define MCI_STATUS_LENGTH 0x00000001
#define MCI_STATUS_POSITION 0x00000002
#define MCI_STATUS_NUMBER_OF_TRACKS 0x00000003
#define MCI_STATUS_MODE 0x00000004
#define MCI_STATUS_MEDIA_PRESENT 0x00000005
#define MCI_STATUS_TIME_FORMAT 0x00000006
#define MCI_STATUS_READY 0x00000007
#define MCI_STATUS_CURRENT_TRACK 0x00000008

#define MCI_MODE_NOT_READY 524
#define MCI_MODE_STOP 525
#define MCI_MODE_PLAY 526
#define MCI_MODE_PAUSE 529
#define MCI_MODE_OPEN 530

#define MCI_FORMAT_MSF 2
#define MCI_FORMAT_TMSF 10

#define MCI_MSF_MINUTE(msf) ((BYTE)(msf))
#define MCI_MSF_SECOND(msf) ((BYTE)(((WORD)(msf)) >> 8))
#define MCI_MSF_FRAME(msf) ((BYTE)((msf) >> 16))
#define MCI_MAKE_MSF(m, s, f) ((DWORD)(((BYTE)(m) | ((WORD)(s) << 8)) | (((DWORD)(BYTE)(f)) << 16)))
#define MCI_TMSF_TRACK(tmsf) ((BYTE)(tmsf))
#define MCI_MAKE_TMSF(t, m, s, f) \
  ((DWORD)(((BYTE)(t) | ((WORD)(m) << 8)) | (((DWORD)(BYTE)(s) | ((WORD)(f) << 8)) << 16)))

// Errors.  Only "not 0" carries meaning for the game; the texts come from
// mciGetErrorStringA.
#define MCIERR_BASE 256
#define MCIERR_INVALID_DEVICE_ID (MCIERR_BASE + 1)
#define MCIERR_UNRECOGNIZED_COMMAND (MCIERR_BASE + 5)
#define MCIERR_HARDWARE (MCIERR_BASE + 6)
#define MCIERR_INVALID_DEVICE_NAME (MCIERR_BASE + 7)
#define MCIERR_OUT_OF_MEMORY (MCIERR_BASE + 8)
#define MCIERR_DEVICE_OPEN (MCIERR_BASE + 9)
#define MCIERR_MISSING_PARAMETER (MCIERR_BASE + 17)
#define MCIERR_UNSUPPORTED_FUNCTION (MCIERR_BASE + 18)
#define MCIERR_OUTOFRANGE (MCIERR_BASE + 26)
#define MCIERR_FLAGS_NOT_COMPATIBLE (MCIERR_BASE + 28)
#define MCIERR_HOST_NO_DISC (MCIERR_BASE + 200)
#define MCIERR_HOST_BAD_TRACK (MCIERR_BASE + 201)

struct MCI_OPEN_PARMSA {
  DWORD_PTR dwCallback;
  MCIDEVICEID wDeviceID;
  const char* lpstrDeviceType;
  const char* lpstrElementName;
  const char* lpstrAlias;
};
struct MCI_SET_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTimeFormat;
  DWORD dwAudio;
};
struct MCI_STATUS_PARMS {
  DWORD_PTR dwCallback;
  DWORD_PTR dwReturn;
  DWORD dwItem;
  DWORD dwTrack;
};
struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
};
struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback;
};

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);
// The error's text (at most length - 1 characters); FALSE for an unknown code.
BOOL mciGetErrorStringA(MCIERROR error, char* text, UINT length);

// The folder of the music files; read at every MCI_OPEN.
void hostcd_SetDiscFolder(const char* folder);
