/*
 * Tests the game's AudioEngine through SDL's disk driver, which writes the mixed output to a raw
 * file. Each test writes mono WAV files of distinct patterns and plays them. It then polls the
 * output file until enough frames have sounded after the first non-silent one. Both stereo
 * channels are compared sample by sample within one step. The environment variables that pick the
 * driver and the output file must be set before the engine is created. One test runs in a child
 * process to see which driver SDL falls back to.
 */
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "AudioEngine.h"
#include "ChildProcess.h"
#include "GameFixture.h"
#include "TempPath.h"

// SDL's disk driver writes what the mixer plays to a file, in real time: S16LE, stereo, 44100 Hz.

namespace {

constexpr int RATE = 44100;
constexpr int HEADER_BYTES = 44;
// How long the output may take to come: far longer than it ever needs.
constexpr auto OUTPUT_DEADLINE = std::chrono::seconds(30);

using Samples = std::vector<int16_t>;

// Writes a canonical 44-byte PCM header followed by the samples. A byte rate of RATE·2 and a block
// align of 2 follow from one channel of two-byte samples. The RIFF size, 36 + dataBytes, is the
// file length minus the first 8 bytes.
void writeMonoWav(const std::string& path, const Samples& samples) {
  const auto dataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
  std::vector<char> file(HEADER_BYTES + dataBytes);
  char* header = file.data();
  const auto put32 = [](char* at, uint32_t value) { std::memcpy(at, &value, 4); };
  const auto put16 = [](char* at, uint16_t value) { std::memcpy(at, &value, 2); };
  std::memcpy(header, "RIFF", 4);
  put32(header + 4, 36 + dataBytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put32(header + 16, 16);
  put16(header + 20, 1);  // PCM
  put16(header + 22, 1);  // mono
  put32(header + 24, RATE);
  put32(header + 28, RATE * 2);
  put16(header + 32, 2);
  put16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  put32(header + 40, dataBytes);
  std::memcpy(header + HEADER_BYTES, samples.data(), dataBytes);
  std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
}

// Finds the first "data" text, reads the 4-byte size after it, and copies size/2 two-byte samples
// from just past the size field.
Samples monoWavSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string text(bytes.begin(), bytes.end());
  const size_t data = text.find("data");
  uint32_t size = 0;
  std::memcpy(&size, bytes.data() + data + 4, 4);
  Samples samples(size / 2);
  std::memcpy(samples.data(), bytes.data() + data + 8, size);
  return samples;
}

// SDL converts a mono sound to stereo through floats: a sample may come out one step off.
constexpr int CONVERSION_STEPS = 1;

// A distinct sound that starts at once: no sample is zero.
Samples pattern(int frames, int seed) {
  Samples samples;
  for (int i = 0; i < frames; ++i) {
    // Values run from 100 to 30099, so none is zero and all fit in int16. For example seed 7919 at
    // i = 0 gives 7919 % 30000 + 100 = 8019.
    samples.push_back(static_cast<int16_t>(((i + 1) * seed) % 30000 + 100));
  }
  return samples;
}

struct Output {
  Samples left;
  Samples right;

  // The first frame where anything sounds, or the frame count when nothing does.
  size_t start() const {
    size_t frame = 0;
    // A frame is silent only when both channels are zero.
    while (frame < left.size() && left[frame] == 0 && right[frame] == 0) {
      ++frame;
    }
    return frame;
  }
};

Output readOutput(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Output output;
  // Each 4-byte frame is left then right as int16. A partial frame at the end, from a file still
  // being written, is skipped.
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    int16_t frame[2];
    std::memcpy(frame, bytes.data() + at, 4);
    output.left.push_back(frame[0]);
    output.right.push_back(frame[1]);
  }
  return output;
}

// Waits until the output holds `frames` frames from where the sound starts.
Output waitForSound(const std::string& path, size_t frames) {
  const auto deadline = std::chrono::steady_clock::now() + OUTPUT_DEADLINE;
  Output output = readOutput(path);
  // Re-reads the whole file every 50 ms. start() is recomputed each time because the sound may not
  // have begun on an earlier read.
  while (output.left.size() < output.start() + frames && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    output = readOutput(path);
  }
  return output;
}

void expectPlayed(const Output& output, const Samples& sound, const std::string& name) {
  const size_t start = output.start();
  // An ASSERT inside a helper returns only from the helper, so the calling test goes on to its
  // next lines.
  ASSERT_LE(start + sound.size(), output.left.size()) << name << ": the output is too short";
  for (const Samples* channel : {&output.left, &output.right}) {
    for (size_t i = 0; i < sound.size(); ++i) {
      const int played = (*channel)[start + i];
      ASSERT_LE(std::abs(played - sound[i]), CONVERSION_STEPS)
          << name << ": sample " << i << " played as " << played << ", not " << sound[i];
    }
  }
}

void useDiskDriver(const std::string& outputPath) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", outputPath.c_str(), 1);
}

// What a fresh engine on the disk driver plays, once `frames` frames have sounded.
Output playOnDisk(const std::function<void(AudioEngine&)>& play, size_t frames) {
  // A relative path, so the file lands in the current directory.
  const std::string outputPath = "out.raw";
  useDiskDriver(outputPath);
  // Created after the variables are set, so SDL opens the disk driver. It is destroyed when this
  // function returns, after the output has been read.
  AudioEngine engine;
  play(engine);
  return waitForSound(outputPath, frames);
}

}  // namespace

TEST(AudioEngine, EffectsPlayOnTheDeviceAsTheyAre) {
  const ScratchFolder folder;
  const Samples effect = pattern(RATE / 20, 7919);
  writeMonoWav("effect.wav", effect);
  const Output output = playOnDisk(
      [](AudioEngine& engine) {
        // The missing file comes first. It must neither sound nor stop the effect that follows it.
        engine.playSound("no such effect.wav");
        engine.playSound("effect.wav");
      },
      effect.size() * 2);
  expectPlayed(output, effect, "the effect");
  // Nothing else sounded: the missing file is silence.
  const size_t end = output.start() + effect.size();
  EXPECT_EQ(Samples(output.left.begin() + static_cast<std::ptrdiff_t>(end), output.left.end()),
            Samples(output.left.size() - end, 0));
}

TEST(AudioEngine, MusicLoopsWithoutAGap) {
  const ScratchFolder folder;
  const Samples tune = pattern(RATE / 10, 104729);
  writeMonoWav("tune.wav", tune);
  const Output output =
      playOnDisk([](AudioEngine& engine) { engine.playLoopingMusic("tune.wav"); }, tune.size() * 3);
  Samples threeTimes;
  for (int i = 0; i < 3; ++i) {
    threeTimes.insert(threeTimes.end(), tune.begin(), tune.end());
  }
  expectPlayed(output, threeTimes, "three rounds of the music");
}

TEST(AudioEngine, WithoutAUsableDriverItPlaysIntoTheSilentOne) {
  // The environment change and SDL's state stay in the child. An unknown driver name leaves SDL on
  // its dummy driver, which the child prints.
  const ChildResult child = runInChild([] {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    AudioEngine engine;
    engine.playSound("assets/audio/hit.wav");
    engine.playLoopingMusic("assets/audio/music.wav");
    std::printf("%s\n", SDL_GetCurrentAudioDriver());
  });
  EXPECT_EQ(child.status, 0) << child.err;
  EXPECT_EQ(child.out, "dummy\n");
}

TEST(AudioEngine, TheGameStartsItsMusicOnTheRealEngine) {
  const std::string outputPath = uniqueTempPath("game-music.raw");
  useDiskDriver(outputPath);
  const Samples music = monoWavSamples("assets/audio/music.wav");
  // A second of it, from its first sounding sample.
  size_t first = 0;
  // Skips leading silence in the file, since start() in the output skips silence as well.
  while (first < music.size() && music[first] == 0) {
    ++first;
  }
  const Samples opening(music.begin() + static_cast<std::ptrdiff_t>(first),
                        music.begin() + static_cast<std::ptrdiff_t>(first + RATE));
  Output output;
  {
    const HiddenWindow window;
    Camera camera(glm::mat4(1.0f));
    // Constructing the game starts the music. The window and the game last until the block ends,
    // which is after the wait for the output.
    const GameManager game(window.get(), camera, [](std::vector<GameObject>&) {});
    output = waitForSound(outputPath, opening.size());
  }
  expectPlayed(output, opening, "the game's music");
  std::remove(outputPath.c_str());
}
