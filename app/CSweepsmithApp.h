// The application object: enforces one running instance, then creates the main
// window and runs it; the program's life is that modal run.
#pragma once

#include <QString>
#include <memory>

#include "SingleInstance.h"

class CSweepsmithApp {
public:
    // lockDir: where the single-instance lock lives (empty: the user's runtime
    // folder). Returns false in every case, as the program ends afterwards.
    bool InitInstance(const QString& lockDir = QString());

    // The product name as the start-up reads it: `App_Name` of `SETTING`, at
    // most 255 characters, narrowed to the ANSI code page and read as UTF-8.
    static QString ReadProductName(const QString& configPath);

private:
    std::unique_ptr<platform::SingleInstanceLock> m_instanceLock;  // held until the process ends
};
