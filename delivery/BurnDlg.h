#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QProgressBar;

// The small progress dialog shown while the finished video is made into the
// disc image "Mirvelanto.iso" in the working directory, and the hand-over of
// that image to the disc burner, which runs on by itself with its own
// window and is never waited for.
class BurnDlg : public QDialog {
    Q_OBJECT

public:
    explicit BurnDlg(QWidget* parent);
    ~BurnDlg() override;

    // Shows the dialog, prepares the disc and closes the dialog. fileName is
    // the file to put on the disc (relative to the working directory); drive
    // the disc writer as the settings name it. True exactly when the burner
    // was started. A failure to make the image, a drive text that must not
    // be handed on, or a "stdio:" drive whose file is one of the kiosk's own
    // places, is shown to the visitor, and no burner is started; so is a
    // burner that cannot be started. While the burner started last still
    // runs, nothing is done at all: no dialog, no image, no burner. Once a
    // termination request has come (platform/TerminationSignals.h) the image
    // is not finished and no burner starts; nothing is shown.
    bool Burn(QString fileName, QString drive);

    // The catalogue's media files, which a "stdio:" drive must not name, as
    // it must name none of the kiosk's own places (ProtectedPlaces.h).
    void SetCatalogueMedia(const QStringList& media);

private:
    bool MakeDisc(QString fileName, QString drive);

    QLabel* label;
    QProgressBar* progress;
    QStringList catalogueMedia;
};
