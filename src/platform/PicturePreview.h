// The preview pane of the picture-open dialog: the selected picture scaled
// to fit, its size, and a button that shows it at full size. Pictures go
// through the picture object, so every kind the slideshow shows previews.
#pragma once

#include "platform/Picture.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace platform {

class PicturePreview : public QWidget {
public:
    explicit PicturePreview(QWidget* parent = nullptr);

    // Shows the file, or says why it cannot; an empty name clears the pane.
    void ShowFile(const std::string& fileName);
    const QLabel* ImageLabel() const { return image_; }
    const QLabel* SizeLabel() const { return size_; }
    QPushButton* FullSizeButton() const { return fullSize_; }

private:
    void ShowFullSize();

    QLabel* image_;
    QLabel* size_;
    QPushButton* fullSize_;
    Picture picture_;
    std::string fileName_;
};

} // namespace platform
