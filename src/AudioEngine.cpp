/*
 * Brings up SDL audio with SDL_mixer and plays music and effects through it. If the device fails
 * to open, it tries once more on the silent driver. Effects are decoded on first request and kept
 * by path, failed loads included. The destructor halts every channel and the music before it frees
 * them.
 */
#include "AudioEngine.h"

#include <stdexcept>

#include <SDL.h>
#include <SDL_mixer.h>

namespace {

constexpr int SAMPLE_RATE = 44100;
constexpr int CHANNELS = 2;
constexpr int CHUNK_SIZE = 1024;
// SDL's default of 8 drops the ninth effect that plays at once.
constexpr int MIXING_CHANNELS = 32;
constexpr const char* SILENT_DRIVER = "dummy";
constexpr int LOOP_FOREVER = -1;
constexpr int ANY_FREE_CHANNEL = -1;

bool openAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    return false;
  }
  // On a mixer failure the audio subsystem is shut again, so the retry under the silent driver
  // starts from a clean state.
  if (Mix_OpenAudio(SAMPLE_RATE, MIX_DEFAULT_FORMAT, CHANNELS, CHUNK_SIZE) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}

}  // namespace

AudioEngine::AudioEngine() {
  // Else SDL takes over SIGINT and SIGTERM and the game no longer ends on them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!openAudio()) {
    // The override priority lets this driver hint win over any value already set in the
    // environment.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, SILENT_DRIVER, SDL_HINT_OVERRIDE);
    if (!openAudio()) {
      throw std::runtime_error("Failed to initialise sound engine.");
    }
  }
  Mix_AllocateChannels(MIXING_CHANNELS);
}

AudioEngine::~AudioEngine() {
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  for (const auto& [path, chunk] : effects) {
    if (chunk) {
      Mix_FreeChunk(chunk);
    }
  }
  if (music) {
    Mix_FreeMusic(music);
  }
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioEngine::playLoopingMusic(const std::string& path) {
  if (music) {
    Mix_FreeMusic(music);
  }
  music = Mix_LoadMUS(path.c_str());
  if (music) {
    Mix_PlayMusic(music, LOOP_FOREVER);
  }
}

void AudioEngine::playSound(const std::string& path) {
  // try_emplace inserts only on the first request for a path, so a file that failed to load stays
  // null and is never read again.
  auto [entry, isNew] = effects.try_emplace(path, nullptr);
  if (isNew) {
    entry->second = Mix_LoadWAV(path.c_str());
  }
  if (entry->second) {
    Mix_PlayChannel(ANY_FREE_CHANNEL, entry->second, 0);
  }
}

std::unique_ptr<AudioOutput> makeAudioEngine() { return std::make_unique<AudioEngine>(); }
