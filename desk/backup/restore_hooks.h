#pragma once
// What the rest of the desk does around a restore. The main window implements both (TfrmMain), the
// dialog's runner hands them over, and tests pass recorders.

#include <functional>

struct RestoreHooks {
    // Before the restore starts, on the GUI thread: waits for a sign-in in progress, refuses (after its
    // own message) while an SMS mass send runs, then closes the docked screens. False: no restore.
    std::function<bool()> beforeRestore;
    // After the restore ended, whether it succeeded or not: reopens the connection, re-reads the
    // organisation and the operator and docks a new start page. False: the program is ending (the
    // operator is gone), so the dialog closes without a further word.
    std::function<bool()> afterRestore;
};
