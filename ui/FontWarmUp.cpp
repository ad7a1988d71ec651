#include "FontWarmUp.h"

#include <QFontDatabase>
#include <QStringList>

FontDatabaseWarmUp::FontDatabaseWarmUp()
    // Every QFontDatabase function is thread-safe; asking for the families
    // fills the database and loads no font.
    : m_thread([] { QFontDatabase::families(); }) {}

FontDatabaseWarmUp::~FontDatabaseWarmUp() {
    if (m_thread.joinable()) m_thread.join();
}
