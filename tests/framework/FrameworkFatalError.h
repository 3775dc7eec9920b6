/*
 * Holds the messages the framework reports when it stops fatally, and the source file name its
 * report lines carry, so tests can spell out what a misused call must print; expectFrameworkFatal
 * passes that file name to expectFatalError.
 */
#pragma once

#include "FatalError.h"

inline constexpr const char* FRAMEWORK_FILE = "VulkanTressel.cpp";
inline constexpr const char* NOT_INITIALIZED =
    "Framework not initialized. Ensure to invoke baxInitFramework beforehand!";
inline constexpr const char* TORN_DOWN = "Framework not initialized. Ensure to not invoke baxDestroyFramework beforehand!";
inline constexpr const char* NO_COMMAND_BUFFERS =
    "There are no command buffers. Have you called baxBeginCommandBuffer beforehand?";
inline constexpr const char* NOTHING_RECORDING =
    "There are no command buffers which could be recording.Have you called baxBeginCommandBuffer beforehand?";
inline constexpr const char* NOTHING_TO_RECORD_INTO =
    "There are no command buffers to record commands into. Have you called baxBeginCommandBuffer() beforehand?";

/* printedBefore is the output expected ahead of the fatal report, and it is empty when nothing
   else should be printed. */
inline void expectFrameworkFatal(const std::function<void()>& body, const std::string& message,
                                 const std::string& printedBefore = "") {
  expectFatalError(body, message, FRAMEWORK_FILE, printedBefore);
}
