#pragma once

// Sound for the game: music that loops and fire-and-forget effects, both named by file path.

#include <map>
#include <memory>
#include <string>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

// What the game asks of sound, so that tests can listen in place of a device.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;

  // Replaces any music that plays; a file that cannot be read is silence.
  virtual void playLoopingMusic(const std::string& path) = 0;
  // Starts the effect on a free channel; a file that cannot be read is silence.
  virtual void playSound(const std::string& path) = 0;
};

// SDL2_mixer on the first audio driver that opens, else on its silent "dummy" driver. Holds the
// decoded effects for the life of the engine.
class AudioEngine final : public AudioOutput {
 public:
  // Throws std::runtime_error "Failed to initialise sound engine." when not even the silent
  // driver opens.
  AudioEngine();
  // Halts and frees everything; SDL's audio threads end here.
  ~AudioEngine() override;
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  void playLoopingMusic(const std::string& path) override;
  void playSound(const std::string& path) override;

 private:
  Mix_Music* music = nullptr;
  std::map<std::string, Mix_Chunk*> effects;  // null for a file that could not be read
};

std::unique_ptr<AudioOutput> makeAudioEngine();
