/*
 * Turns a run request into the title, unit and ramp of its result picture. LegendOf works from the
 * request alone, before any grid values are known; Scale later adds the lowest and highest value
 * of a sample, giving the colour scale that ShadedPicture takes. One legend can therefore serve
 * several samples.
 */
#include "picture/render/ResultLegend.h"

#include <string_view>

#include "platform/FormatSettings.h"

namespace palvick {

namespace {

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString QuantityName(DepthType depthType) {
  return depthType == DepthType::kDepth ? QStringLiteral("Airy depth [m]")
                                        : QStringLiteral("Airy depth [m.a.s]");
}

ColourScale ResultLegend::Scale(const GridSample& sample) const {
  ColourScale scale;
  scale.kind = kind;
  scale.centre = centre;
  // An empty sample gives the range 0 to 0 instead of its stored bounds.
  scale.low = sample.heights.Empty() ? 0.0 : sample.heights.low;
  scale.high = sample.heights.Empty() ? 0.0 : sample.heights.high;
  return scale;
}

ResultLegend LegendOf(const RunRequest& request, std::optional<Quantity> shown) {
  ResultLegend legend;
  const ModelRequest& model = request.model;
  // Returns before shown is looked at, so a quantity passed with a plain Airy request has no
  // effect.
  if (model.IsPlainAiry()) {
    legend.title = QuantityName(request.depthType);
    legend.unit = QStringLiteral("m");
    legend.kind = RampKind::kSequential;
    return legend;
  }
  const Quantity quantity = shown ? *shown : ChosenQuantity(model, request.depthType);
  legend.unit = Utf8(DescribeQuantity(quantity).units);
  legend.title = Utf8(QuantityTitle(model.kind, quantity)) + QStringLiteral(" [") + legend.unit + QLatin1Char(']');
  switch (quantity) {
    // These keep the default centre, so white means 0.
    case Quantity::kCorrection:
    case Quantity::kResidual:
    case Quantity::kDensityContrast:
      legend.kind = RampKind::kDiverging;
      break;
    case Quantity::kDensity: {
      // About the crust's density, the density of a column at the compensation depth.
      legend.kind = RampKind::kDiverging;
      TFormatSettings settings = TFormatSettings::FromEnvironment();
      try {
        legend.centre = ReadRunSettings(request, settings).rho;
      } catch (...) {
        // Any failure leads to a second reading with the other separator: 2,7 can be read where
        // the environment uses a full stop.
        settings.DecimalSeparator = settings.DecimalSeparator == '.' ? ',' : '.';
        try {
          legend.centre = ReadRunSettings(request, settings).rho;
        } catch (...) {
          // Both readings failed; the legend is still returned, with this fixed centre.
          legend.centre = 2.67;
        }
      }
      break;
    }
    case Quantity::kRet:
      legend.kind = RampKind::kRelief;
      break;
    default:
      legend.kind = RampKind::kSequential;
      break;
  }
  return legend;
}

}  // namespace palvick
