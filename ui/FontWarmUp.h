// Reads the system's font list on a thread of its own while the GUI thread
// builds the main window.
//
// The first text a program measures makes Qt read the whole font
// configuration and list every installed font, which takes longer than
// building the main window. Started right after the application object
// exists, this thread does that reading in the meantime; the GUI thread's
// first measurement then finds the list ready, or waits for the rest of it:
// the font database is behind one lock, so the list is read once whichever
// thread comes first, and nothing else is done twice.
#pragma once

#include <thread>

class FontDatabaseWarmUp {
public:
    // Needs the QGuiApplication (or QApplication) to exist.
    FontDatabaseWarmUp();
    // Waits for the thread: it must not outlive the application object.
    ~FontDatabaseWarmUp();

    FontDatabaseWarmUp(const FontDatabaseWarmUp&) = delete;
    FontDatabaseWarmUp& operator=(const FontDatabaseWarmUp&) = delete;

private:
    std::thread m_thread;
};
