#pragma once
// The wait cursor: an application-wide override cursor. Nested begins need as
// many ends. Does nothing without a GUI application (batch modes).
//
//     { CWaitCursor wait; WriteTheFile(); }   // restored however the block ends
void BeginWaitCursor();
void EndWaitCursor();
// Shows the wait cursor again if one is pending (after a message box, say).
void RestoreWaitCursor();

class CWaitCursor {
  public:
    CWaitCursor() { BeginWaitCursor(); }
    ~CWaitCursor() { EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore() { RestoreWaitCursor(); }
};

// How many wait cursors are in force (for tests).
int WaitCursorDepth();
