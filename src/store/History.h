#pragma once
// The venue's history: every room's preset file, one commit a change, in a git repository
// of its own. We drive the 'git' program (plain argument lists, never a shell): the
// repository is then an ordinary one that installers can push, clone and inspect with
// tools they know, and Debian ships git everywhere we run; libgit2 would add a library
// for what a handful of plumbing commands do.
#include <QString>

#include <cstdint>
#include <vector>

namespace kelvoctl {

struct HistoryVersion {
    int number = 0;     // 1 is the oldest
    QString commit;
    QString date;       // ISO 8601, as git records it
    int changedFields = -1; // -1: the first version
    bool approved = false;
};

class HistoryRepo {
public:
    explicit HistoryRepo(QString dir);

    const QString& Dir() const { return dir_; }
    // True when DIR holds a history (a git repository).
    bool Exists() const;
    // Makes DIR and its repository when they are not there yet.
    bool Init(QString& error);
    // Keeps bytes as the room's newest version: saved whole into DIR, then committed with
    // the changed fields in the message. No commit when nothing changed. changed: the
    // number of fields that differ from the version before (-1 for a first version).
    bool Record(const QString& room, const QString& fileName, const std::vector<std::uint8_t>& bytes, int& changed,
                QString& error);
    // The room's versions, oldest first.
    bool Versions(const QString& room, std::vector<HistoryVersion>& out, QString& error) const;
    // The room's file as one commit holds it.
    bool FileAt(const QString& room, const QString& commit, std::vector<std::uint8_t>& bytes, QString& error) const;
    // Marks the room's newest version as its commissioning state.
    bool Approve(const QString& room, HistoryVersion& approved, QString& error);
    // The approved version's file; false with "no approved version" when there is none.
    bool Approved(const QString& room, std::vector<std::uint8_t>& bytes, QString& commit, QString& error) const;

    // The last outcome of each room, kept beside the repository (not in it).
    void NoteOutcomes(const std::vector<std::pair<QString, QString>>& roomOutcomes) const;
    QString LastOutcome(const QString& room) const;

private:
    bool Git(const QStringList& args, QByteArray* out, QString& error) const;
    QString FileOf(const QString& room) const; // "<room>.dia" or "<room>.dat", the one the history has

    QString dir_;
};

// The tag that marks a room's approved version.
QString ApprovedTag(const QString& room);

} // namespace kelvoctl
