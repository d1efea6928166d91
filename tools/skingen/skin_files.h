// Every file skingen writes, and the writing of them.
#pragma once

#include <QString>
#include <string>

namespace j6::skingen {

// Draws every skin into outDir (and a PNG of each into reviewDir when it is not empty). Returns an empty
// text on success, otherwise what went wrong.
std::string WriteSkins(const QString& layoutPath, const QString& outDir, const QString& reviewDir);

}  // namespace j6::skingen
