#include "picture/png/ResultPicture.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "picture/look/DataLook.h"
#include "picture/look/GridOpen.h"
#include "picture/render/MapRender.h"
#include "picture/render/ResultLegend.h"
#include "platform/FormatSettings.h"

namespace palvick {

namespace {

// The platform's remarks on a headless process (no runtime folder, no display) are not the
// run's messages; Qt's errors still are.
void DropQtRemarks(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
}

bool WriteResultPicture(const RunRequest& request, std::string& failure) {
  // Text is drawn with fonts, which need an application; a program without a display
  // draws on the offscreen platform.
  std::unique_ptr<QGuiApplication> application;
  if (QGuiApplication::instance() == nullptr) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    static int argc = 1;
    static char name[] = "palvick-cli";
    static char* argv[] = {name, nullptr};
    qInstallMessageHandler(DropQtRemarks);
    application = std::make_unique<QGuiApplication>(argc, argv);
  }
  // The written values as they are stored, as the window reads its result back.
  const GridOpenOptions asStored{1, std::string(), false};
  std::string why;
  const std::unique_ptr<IGridSource> written = OpenGridForLook(request.outName, &why, asStored);
  if (written == nullptr) {
    failure = "the result " + request.outName + " cannot be read back for a picture" +
              (why.empty() ? std::string() : ": " + why);
    return false;
  }
  const std::optional<GridSample> sample = SampleGrid(*written, kSampleSide, nullptr);
  if (!sample) {
    failure = "the result " + request.outName + " cannot be read back for a picture";
    return false;
  }
  const ResultLegend legend = LegendOf(request);
  const char separator = TFormatSettings::FromEnvironment().DecimalSeparator;
  const MapPicture map = MapOfSample(QStringLiteral("Result: ") + legend.title, *sample,
                                     legend.Scale(*sample), legend.unit, separator);
  const QImage image = RenderMap(map, QSize(kResultPictureWidth, kResultPictureHeight));
  if (!image.save(QFile::decodeName(request.pictureName.c_str()), "PNG")) {
    failure = "the picture " + request.pictureName + " cannot be written";
    return false;
  }
  return true;
}

const ResultPictures kResultPictures{WriteResultPicture};

}  // namespace

}  // namespace palvick

extern "C" const void* palvick_result_pictures() {
  return &palvick::kResultPictures;
}
