#pragma once

/** Keeps the module that holds this code loaded until the process ends, so
    that a thread of ours may outlive the host's last use of the module (the
    host may unload it as soon as the last instance is gone). Cheap after the
    first call; safe to call from any thread. */
void pinThisModule() noexcept;

/** True once pinThisModule has taken effect (tests). */
bool isThisModulePinned() noexcept;
