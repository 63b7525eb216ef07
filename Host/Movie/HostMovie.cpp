// Movie decoding and writing over libavformat, libavcodec, libswscale and
// libswresample.
#include "Host/Movie/HostMovie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

// Everything one open movie owns, freed together by hostmovie_Close. The null defaults matter:
// hostmovie_Open fills the members one after another and, on a failure halfway, closes the object
// with the rest still null, which the libav free calls accept.
struct HOSTMOVIE {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  int videoStream = -1;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  bool haveFrame = false;
  // The file has been read to its end and the decoder told so; from then on it only hands out the
  // pictures it still holds.
  bool drained = false;
  double timeBase = 0.0;
  double frameRate = 25.0;
  // Pictures handed out so far. The count stands in for a missing timestamp: at 25 pictures per
  // second, the one after 50 others is due at 2.0 s.
  uint32_t decoded = 0;
  std::vector<int16_t> audio;
};

namespace {

std::string Describe(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Decodes every sound packet of the file into 16-bit stereo at the movie
// rate. A broken sound track leaves what was decoded so far.
void DecodeAudio(const char* path, std::vector<int16_t>* out) {
  // The file is opened a second time here, so reading it through for the sound leaves the read
  // position of the picture decoding alone. The locals stand before the first goto because C++
  // forbids jumping over an initialisation into its scope.
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path, nullptr, nullptr) < 0) return;
  const AVCodec* codec = nullptr;
  AVCodecContext* ctx = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int stream = -1;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (avformat_find_stream_info(format, nullptr) < 0) goto done;
  stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) goto done;
  ctx = avcodec_alloc_context3(codec);
  if (!ctx || avcodec_parameters_to_context(ctx, format->streams[stream]->codecpar) < 0 ||
      avcodec_open2(ctx, codec, nullptr) < 0)
    goto done;
  if (swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, HOSTMOVIE_AUDIO_RATE, &ctx->ch_layout,
                          ctx->sample_fmt, ctx->sample_rate, 0, nullptr) < 0 ||
      swr_init(resampler) < 0)
    goto done;
  // Each pass feeds the decoder one packet, then takes out every frame that is ready. At the
  // file's end a null packet is sent once, which makes the decoder release delayed frames and then
  // report AVERROR_EOF, the normal way out.
  for (bool flushing = false;;) {
    if (!flushing) {
      const int r = av_read_frame(format, packet);
      if (r < 0) {
        flushing = true;
        avcodec_send_packet(ctx, nullptr);
      } else {
        if (packet->stream_index == stream) avcodec_send_packet(ctx, packet);
        av_packet_unref(packet);
      }
    }
    int r;
    while ((r = avcodec_receive_frame(ctx, frame)) == 0) {
      // The size asked for is an upper bound that counts samples held back in the resampler. The
      // vector grows by it and is then cut to what really came: with room for 530 frames and 512
      // converted, it grows by 1060 values and keeps 1024. A failed conversion keeps none.
      const int room = swr_get_out_samples(resampler, frame->nb_samples);
      if (room <= 0) continue;
      const size_t at = out->size();
      out->resize(at + size_t(room) * 2);
      uint8_t* dst = reinterpret_cast<uint8_t*>(out->data() + at);
      const int got = swr_convert(resampler, &dst, room, const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
      out->resize(at + size_t(got > 0 ? got : 0) * 2);
    }
    if (flushing && r == AVERROR_EOF) break;
    if (flushing && r != AVERROR(EAGAIN)) break;
  }
done:
  av_frame_free(&frame);
  av_packet_free(&packet);
  swr_free(&resampler);
  avcodec_free_context(&ctx);
  avformat_close_input(&format);
}

}  // namespace

// The sound needs a pass over the whole file, so it is decoded only after the container, picture
// stream, codec and size have passed their checks. A file without sound still opens, with empty
// audio.
HOSTMOVIE* hostmovie_Open(const char* path, HOSTMOVIE_INFO* info, std::string* error) {
  av_log_set_level(AV_LOG_QUIET);
  HOSTMOVIE* m = new HOSTMOVIE;
  auto fail = [&](const std::string& why) -> HOSTMOVIE* {
    if (error) *error = why;
    hostmovie_Close(m);
    return nullptr;
  };
  int r = avformat_open_input(&m->format, path, nullptr, nullptr);
  if (r < 0) return fail(Describe(r));
  if ((r = avformat_find_stream_info(m->format, nullptr)) < 0) return fail(Describe(r));
  const AVCodec* codec = nullptr;
  m->videoStream = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (m->videoStream < 0 || !codec) return fail("no pictures in the file");
  AVStream* stream = m->format->streams[m->videoStream];
  m->video = avcodec_alloc_context3(codec);
  if (!m->video || avcodec_parameters_to_context(m->video, stream->codecpar) < 0 ||
      avcodec_open2(m->video, codec, nullptr) < 0)
    return fail("the picture codec cannot be opened");
  if (m->video->width <= 0 || m->video->height <= 0 || uint32_t(m->video->width) > HOSTMOVIE_MAX_SIDE ||
      uint32_t(m->video->height) > HOSTMOVIE_MAX_SIDE)
    return fail("unusable picture size");
  m->timeBase = av_q2d(stream->time_base);
  // The average rate is preferred, with the stream's base rate for files that give no average. A
  // missing rate, or one above 1000, becomes 25, so the division in hostmovie_NextFrame never
  // meets zero: 30000/1001 is kept as about 29.97, 90000/1 is replaced.
  const AVRational rate = stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) m->frameRate = av_q2d(rate);
  if (m->frameRate <= 0.0 || m->frameRate > 1000.0) m->frameRate = 25.0;
  m->frame = av_frame_alloc();
  m->packet = av_packet_alloc();
  if (!m->frame || !m->packet) return fail("out of memory");
  DecodeAudio(path, &m->audio);
  if (info) {
    info->width = static_cast<uint32_t>(m->video->width);
    info->height = static_cast<uint32_t>(m->video->height);
    info->frameCount = stream->nb_frames > 0 && stream->nb_frames < 0x7FFFFFFF ? uint32_t(stream->nb_frames) : 0;
    info->frameRate = m->frameRate;
    // Two values make one stereo frame, so 44100 values are 22050 frames, one second.
    info->audioFrames = static_cast<uint32_t>(m->audio.size() / 2);
  }
  return m;
}

// Takes null and half-opened movies alike. The reference from hostmovie_Audio ends here too.
void hostmovie_Close(HOSTMOVIE* m) {
  if (!m) return;
  sws_freeContext(m->scaler);
  av_frame_free(&m->frame);
  av_packet_free(&m->packet);
  avcodec_free_context(&m->video);
  avformat_close_input(&m->format);
  delete m;
}

// The decoder is asked first and fed only when it answers EAGAIN, since one packet may yield no
// picture or several. The loop runs until there is a picture, the end or an error.
int hostmovie_NextFrame(HOSTMOVIE* m, double* due) {
  if (!m) return -1;
  for (;;) {
    const int r = avcodec_receive_frame(m->video, m->frame);
    if (r == 0) {
      m->haveFrame = true;
      const int64_t pts = m->frame->best_effort_timestamp;
      // With a time base of 1/25, timestamp 50 is due at 2.0 s. Without a timestamp the count
      // before the increment is used, so the first picture is due at 0.
      const double t = pts != AV_NOPTS_VALUE ? double(pts) * m->timeBase : m->decoded / m->frameRate;
      ++m->decoded;
      if (due) *due = t > 0.0 ? t : 0.0;
      return 1;
    }
    if (r == AVERROR_EOF) return 0;
    if (r != AVERROR(EAGAIN)) return -1;
    if (m->drained) return 0;
    const int read = av_read_frame(m->format, m->packet);
    // A failed read counts as the end of the file, not as broken data. The null packet then makes
    // the decoder hand out the pictures it held back for reordering.
    if (read < 0) {
      m->drained = true;
      avcodec_send_packet(m->video, nullptr);
      continue;
    }
    int sent = 0;
    if (m->packet->stream_index == m->videoStream) sent = avcodec_send_packet(m->video, m->packet);
    av_packet_unref(m->packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) return -1;
  }
}

bool hostmovie_CopyFrame(HOSTMOVIE* m, void* pixels, uint32_t pitch, uint32_t width, uint32_t height,
                         HOSTMOVIE_FORMAT format) {
  if (!m || !m->haveFrame || !pixels || width == 0 || height == 0 || width > HOSTMOVIE_MAX_SIDE ||
      height > HOSTMOVIE_MAX_SIDE)
    return false;
  const AVPixelFormat target = format == HOSTMOVIE_RGB565   ? AV_PIX_FMT_RGB565LE
                               : format == HOSTMOVIE_RGB555 ? AV_PIX_FMT_RGB555LE
                                                            : AV_PIX_FMT_BGR0;
  const uint32_t bytes = format == HOSTMOVIE_XRGB8888 ? 4 : 2;
  if (pitch < width * bytes) return false;
  // The scaler is kept between calls and rebuilt only when a size or pixel format differs from the
  // last call.
  m->scaler = sws_getCachedContext(m->scaler, m->frame->width, m->frame->height,
                                   static_cast<AVPixelFormat>(m->frame->format), int(width), int(height), target,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!m->scaler) return false;
  uint8_t* planes[4] = {static_cast<uint8_t*>(pixels), nullptr, nullptr, nullptr};
  int pitches[4] = {int(pitch), 0, 0, 0};
  return sws_scale(m->scaler, m->frame->data, m->frame->linesize, 0, m->frame->height, planes, pitches) ==
         int(height);
}

const std::vector<int16_t>& hostmovie_Audio(const HOSTMOVIE* m) {
  static const std::vector<int16_t> none;
  return m ? m->audio : none;
}

bool hostmovie_Write(const char* path, uint32_t width, uint32_t height, uint32_t frames, uint32_t rate,
                     const std::function<void(uint32_t frame, uint32_t* rgb)>& picture,
                     const std::vector<int16_t>& stereo, bool lossless, std::string* error) {
  av_log_set_level(AV_LOG_QUIET);
  // Written beside the target, so the rename at the end stays on one file system and path never
  // holds a half-written movie.
  const std::string temporary = std::string(path) + ".tmp";
  AVFormatContext* out = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVFrame* sound = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* converter = nullptr;
  std::vector<uint32_t> rgb(size_t(width) * height);
  std::string why;
  bool ok = false;
  int64_t audioAt = 0;
  uint32_t next = 0;
  const AVCodec* videoCodec = avcodec_find_encoder(lossless ? AV_CODEC_ID_FFV1 : AV_CODEC_ID_MPEG4);
  const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
  // Writes every packet the encoder has ready.
  auto drain = [&](AVCodecContext* ctx, AVStream* st) {
    while (avcodec_receive_packet(ctx, packet) == 0) {
      // The muxer may choose another time base for a stream when the header is written, so the
      // encoder's timestamps are converted for each packet.
      av_packet_rescale_ts(packet, ctx->time_base, st->time_base);
      packet->stream_index = st->index;
      if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
    return true;
  };
  // 4:2:0 pictures store one colour sample for 2 × 2 pixels, hence even sides only; the rule holds
  // for lossless movies too.
  if (!frame || !sound || !packet || !videoCodec || !audioCodec || width == 0 || height == 0 || rate == 0 ||
      (width & 1) || (height & 1)) {
    why = "unusable movie parameters or no encoder";
    goto done;
  }
  if (avformat_alloc_output_context2(&out, nullptr, "nut", temporary.c_str()) < 0 || !out) {
    why = "no NUT muxer";
    goto done;
  }
  video = avcodec_alloc_context3(videoCodec);
  video->width = int(width);
  video->height = int(height);
  video->time_base = AVRational{1, int(rate)};
  video->framerate = AVRational{int(rate), 1};
  // BGR0 is the layout of 0xRRGGBB pixels in little-endian memory, so the lossless path needs no
  // colour conversion.
  video->pix_fmt = lossless ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
  video->gop_size = 12;
  if (!lossless) {
    video->flags |= AV_CODEC_FLAG_QSCALE;
    video->global_quality = FF_QP2LAMBDA * 3;
  }
  // Has to be set before avcodec_open2, which then puts the codec headers where the parameter copy
  // below finds them.
  if (out->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(video, videoCodec, nullptr) < 0) {
    why = "the picture encoder does not start";
    goto done;
  }
  videoStream = avformat_new_stream(out, nullptr);
  avcodec_parameters_from_context(videoStream->codecpar, video);
  videoStream->time_base = video->time_base;
  if (!stereo.empty()) {
    audio = avcodec_alloc_context3(audioCodec);
    audio->sample_fmt = AV_SAMPLE_FMT_S16;
    audio->sample_rate = HOSTMOVIE_AUDIO_RATE;
    audio->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    audio->time_base = AVRational{1, HOSTMOVIE_AUDIO_RATE};
    if (avcodec_open2(audio, audioCodec, nullptr) < 0) {
      why = "the sound encoder does not start";
      goto done;
    }
    audioStream = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(audioStream->codecpar, audio);
    audioStream->time_base = audio->time_base;
  }
  if (avio_open(&out->pb, temporary.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out, nullptr) < 0) {
    why = "cannot write " + temporary;
    goto done;
  }
  frame->format = video->pix_fmt;
  frame->width = video->width;
  frame->height = video->height;
  if (av_frame_get_buffer(frame, 0) < 0) goto done;
  converter = sws_getContext(int(width), int(height), AV_PIX_FMT_BGR0, int(width), int(height), video->pix_fmt,
                             SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!converter) goto done;
  for (next = 0; next < frames; ++next) {
    picture(next, rgb.data());
    // The encoder may still hold the last picture's buffer; in that case this gives the frame a
    // fresh one instead of drawing over it.
    if (av_frame_make_writable(frame) < 0) goto done;
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(rgb.data())};
    const int srcPitch[1] = {int(width * 4)};
    sws_scale(converter, src, srcPitch, 0, int(height), frame->data, frame->linesize);
    frame->pts = next;
    if (avcodec_send_frame(video, frame) < 0 || !drain(video, videoStream)) goto done;
    // The sound up to this picture's end, in blocks of at most 1024 frames.
    const int64_t until = std::min<int64_t>(int64_t(stereo.size() / 2),
                                            int64_t(next + 1) * HOSTMOVIE_AUDIO_RATE / int64_t(rate));
    // At 10 pictures per second each picture brings 2205 sound frames, sent as 1024, 1024 and 157.
    // The end is worked out from the picture number, not summed up, so rounding does not build up
    // at rates like 24 (918, then 1837). Sound past the last picture is left out.
    while (audio && audioAt < until) {
      const int count = int(std::min<int64_t>(1024, until - audioAt));
      av_frame_unref(sound);
      sound->format = AV_SAMPLE_FMT_S16;
      sound->sample_rate = HOSTMOVIE_AUDIO_RATE;
      sound->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
      sound->nb_samples = count;
      if (av_frame_get_buffer(sound, 0) < 0) goto done;
      std::memcpy(sound->data[0], stereo.data() + audioAt * 2, size_t(count) * 4);
      sound->pts = audioAt;
      audioAt += count;
      if (avcodec_send_frame(audio, sound) < 0 || !drain(audio, audioStream)) goto done;
    }
  }
  // A null frame ends the input and brings out the packets the encoder held back; they must be in
  // the file before the trailer.
  avcodec_send_frame(video, nullptr);
  if (!drain(video, videoStream)) goto done;
  if (audio) {
    avcodec_send_frame(audio, nullptr);
    if (!drain(audio, audioStream)) goto done;
  }
  ok = av_write_trailer(out) == 0;
done:
  sws_freeContext(converter);
  av_frame_free(&frame);
  av_frame_free(&sound);
  av_packet_free(&packet);
  avcodec_free_context(&video);
  avcodec_free_context(&audio);
  if (out) {
    if (out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
  }
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
      ok = false;
      why = "cannot rename " + temporary;
    }
  }
  // Also taken when the rename failed. The steps inside the picture loop set no reason, so the
  // general text covers them.
  if (!ok) {
    std::filesystem::remove(temporary, ec);
    if (error) *error = why.empty() ? "the movie could not be written" : why;
  }
  return ok;
}
