/*
 * Owns a temporary folder and can swap it into the application context as the known folders.
 */
#include "support/temp_folder.h"

#include <memory>
#include <stdexcept>

#include "platform/app_context.h"

namespace testsupport {

TempFolder::TempFolder() {
    if (!m_dir.isValid()) throw std::runtime_error("no se pudo crear la carpeta temporal");
}

TempFolder::~TempFolder() {
    // Runs before m_dir is destroyed, so the context stops naming the folder before it disappears.
    if (m_known) AppContext::instance().setKnownFolders(std::make_unique<KnownFolders>());
}

TempFolder& TempFolder::useAsKnownFolders() {
    AppContext::instance().setKnownFolders(std::make_unique<KnownFoldersAt>(m_dir.path()));
    m_known = true;
    return *this;
}

}  // namespace testsupport
