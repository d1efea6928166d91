// Controls found the way a program driving J6 finds them: by the object name the window gives them, so the
// windows need no accessors for their tests and the screenshots.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>
#include <string_view>

namespace j6::testing {

// A control that is not there (or not once, or of another type). Google Test reports it as the failure of
// the test that asked, with its text; a tool without a test ends with it.
class MissingChild final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The one descendant of parent named objectName, which must be a T; throws MissingChild otherwise, so a
// test never goes on with a control it did not find.
template <typename T>
T& Child(const QObject& parent, std::string_view objectName) {
  const QString name = QString::fromUtf8(objectName.data(), static_cast<qsizetype>(objectName.size()));
  const QList<T*> found = parent.findChildren<T*>(name);
  if (found.size() == 1) return *found.front();

  const qsizetype named = parent.findChildren<QObject*>(name).size();
  std::string fault = std::string(parent.metaObject()->className());
  if (!parent.objectName().isEmpty()) fault += " \"" + parent.objectName().toStdString() + "\"";
  if (named == 0) {
    fault += " has no child named \"" + std::string(objectName) + "\"";
  } else if (found.isEmpty()) {
    fault += "'s child \"" + std::string(objectName) + "\" is not a " + T::staticMetaObject.className();
  } else {
    fault += " has " + std::to_string(found.size()) + " children named \"" + std::string(objectName) + "\"";
  }
  throw MissingChild(fault);
}

}  // namespace j6::testing
