#pragma once
// The update check of the start loop (sampleappmain / checkfornewversion): compares the version
// published at VersionUpdateUrl with the one stored in SampleApp.ini, downloads a newer one,
// verifies it and hands over to it; shows an update's notes (update.dat) once.
//
// The published version is a small text file of ours:
//     version=1.30
//     file=rvema-1.30.bin      (relative to the version file's address, or a full address)
//     sha256=<64 hex digits>
// Nothing downloaded is started unless its SHA-256 equals the published one. Over plain HTTP the
// hash only guards against a broken download; the location should be HTTPS.
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>

#include "core/services.h"

namespace keld {

// Private-profile strings as the old INI calls read and wrote them: the file stays plain text,
// other lines and their order are kept, a missing file or key reads as empty.
QString read_profile_string(const std::filesystem::path& file, const QString& section,
                            const QString& key);
// Throws keld::Error when the file cannot be written.
void write_profile_string(const std::filesystem::path& file, const QString& section,
                          const QString& key, const QString& value);

// "1.30": the version with the mask 99.99, left-trimmed.
QString version_text(const QString& number);

struct PublishedVersion {
  QString version;  // as published; "0" or empty: nothing published
  QString file;     // where the update is
  QString sha256;   // lower-case hex
};
PublishedVersion parse_version_file(const QByteArray& text);

struct UpdateEnv {
  std::filesystem::path working_folder;
  Dialogs& dialogs;
  const Clock& clock;
  // Where a check given up is said (Text8); none: it is not said.
  StatusLine* status = nullptr;
  // Starts a program with an argument list, never through a shell. Defaults to a detached start.
  std::function<bool(const QString& program, const QStringList& args)> start;
  // The version file is read whole within check_ms, whatever the server does (a reply that never
  // ends, one byte every few seconds); the update itself within download_ms. Both are given up
  // when no byte comes for idle_ms.
  int check_ms = 5000;
  int download_ms = 60000;
  int idle_ms = 5000;
  // What a reply may hold: the version file is a few lines, the update one program.
  qint64 max_version_bytes = 64 * 1024;
  qint64 max_update_bytes = 512LL * 1024 * 1024;
};

// The version as SampleApp.ini keeps it ("1.30"), or empty when the mask 99.99 cannot hold it or
// it is not above zero: such a version is not installed.
QString accepted_version(const QString& published);

// checkfornewversion
void checkfornewversion(UpdateEnv& env);
// sampleappmain: the check, then the notes of an update once.
void sampleappmain(UpdateEnv& env);

// The three arguments handed to the updater.
QStringList updater_arguments(const std::filesystem::path& working_folder);

}  // namespace keld
