#pragma once

// A process that ends while a feedback request is stuck in the network: the
// unload test program run again with this flag and a stand-in's port. It
// reports on its output what it saw while its static objects went.

inline constexpr const char* exitWhileStuckFlag = "--exit-while-stuck";

[[noreturn]] void exitWhileStuck (int port);
