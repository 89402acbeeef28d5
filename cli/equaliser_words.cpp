// What the model says of gyrator eq's equaliser, in words: its refusals,
// the warnings its values give, the title of its bands and the labels of
// its settings.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cli/equaliser.hpp"
#include "cli/part_ranges.hpp"
#include "cli/refusals.hpp"
#include "cli/unusual_values.hpp"
#include "cli/value_text.hpp"
#include "report/quantity.hpp"

namespace design::cli {

namespace {

// Turns what the equaliser model returns or refuses into the sentences a user reads.
// equaliserOrRefuse builds through builtOrRefused, which catches the model's EqualiserRefusal and
// throws an InputError with its text and the options concerned; on success it adds the title, any
// scaling note and the setting labels. noteEqualiserWarnings then works from the built equaliser
// and appends to the caller's warnings. The model counts bands from zero, so the texts either add
// one or name the band by its nominal centre.
std::string travelText(const std::optional<double>& travel) {
  if (!travel) return "flat";
  // The comparisons are exact: a travel of 0.999 is not "boost" but a percentage, and 0.2 becomes
  // "at 20%".
  if (*travel == 1) return "boost";
  if (*travel == 0) return "cut";
  return "at " + report::plainNumber(*travel * 100, 6) + "%";
}

// "all boost", "flat", or each slider named as asked: "1 kHz boost, 250 Hz at 20%".
std::string settingLabel(const SettingRequest& asked, const Setting& setting, const std::vector<StageBand>& bands) {
  // With no slider named, one travel stands for the whole stage: 1 gives "all boost", 0.2 gives
  // "all at 20%", and no travel gives plain "flat".
  if (asked.sliders.empty()) return asked.travel ? "all " + travelText(asked.travel) : "flat";
  std::string label;
  // The same index reads bands and setting.travel, so both must keep the stage's band order.
  for (const std::size_t band : setting.named) {
    label += (label.empty() ? "" : ", ") + centreText(bands[band].nominal) + " " + travelText(setting.travel[band]);
  }
  return label;
}

// The standard stage is named for the series of its parts.
std::string titleOf(const BandsAsked& bands, const Equaliser& eq) {
  // With a single stage there is no separate standard one, and back() would be the stage as asked.
  return eq.stages.size() > 1 ? bands.title + ", parts from " + eq.stages.back().partsName : bands.title;
}

std::string plannedBandName(const EqualiserArguments& asked, std::size_t band) {
  // std::get throws when the bands are not PlannedBands, so this may be called only for refusals
  // that arise from planned bands.
  return "band " + centreText(std::get<PlannedBands>(asked.request.bands).centres[band].nominal);
}

// The reason decides which fields of the refusal are read: plan only for bandRefused, mostDecibels
// only for the two range reasons, setting for noBandAt and setTwice.
std::string refusalText(const EqualiserRefusal& refusal, const Arguments& args, const EqualiserArguments& asked) {
  using Reason = EqualiserRefusal::Reason;
  switch (refusal.reason) {
    case Reason::bandRefused:
      return refusalText(*refusal.plan, plannedBandName(asked, refusal.band), asked.bands.q->asked());
    case Reason::noStandardParts:
      return plannedBandName(asked, refusal.band) + ": no standard parts from " +
             seriesLabel(std::get<PlannedBands>(asked.request.bands).parts) + " give it a resonance";
    case Reason::noResonance:
      return asked.bands.file + ": band " + std::to_string(refusal.band + 1) +
             " has no frequency_hz and its parts give no resonance";
    case Reason::rangeWithPot:
      return args.quoted("range") + ": with pots of " + compact(asked.request.stage.pot, report::Unit::ohm) +
             " no RIN = RFB reaches it; the most they give is \u00b1" + report::formatPlain(refusal.mostDecibels) +
             " dB: choose a larger --pot or a smaller range";
    case Reason::rangeBeyondPots:
      return args.quoted("range") +
             ": no pot up to 1 M\u03a9 reaches it with RIN = RFB a quarter of the "
             "pot or less; the most a 1 M\u03a9 pot gives is \u00b1" +
             report::formatPlain(refusal.mostDecibels) + " dB: choose a smaller range, a larger R1 or a larger Q";
    case Reason::noBandAt: {
      // The model gives positions only; asked.settings still holds the words typed, so the message
      // can quote the whole --set and the one frequency that failed.
      const SettingAsked& setting = asked.settings[refusal.setting];
      return noBandText("--set '" + setting.text + "'", setting.frequencies[refusal.slider], refusal.nominals);
    }
    case Reason::setTwice:
      return "--set '" + asked.settings[refusal.setting].text + "': the " + centreText(refusal.nominals[refusal.band]) +
             " band is set twice";
    case Reason::beyondArithmetic:
      return "the stage's response would lie beyond the range of the arithmetic (about 1e\u00b1300); "
             "choose values nearer those of audio circuits";
  }
  return {};
}

// The long names of the options that refusalText names.
std::vector<std::string_view> refusedOptions(const EqualiserRefusal& refusal, const EqualiserArguments& asked) {
  using Reason = EqualiserRefusal::Reason;
  // Keep this in step with refusalText: a reason whose wording starts to name another option needs
  // that option here too, or its field goes unmarked.
  switch (refusal.reason) {
    case Reason::bandRefused:
      return refusedOptions(*refusal.plan, plannedBandName(asked, refusal.band), asked.bands.q->asked());
    case Reason::rangeWithPot: return {"range", "pot"};
    case Reason::rangeBeyondPots: return {"range"};
    case Reason::setTwice: return {"set"};
    case Reason::noBandAt:  // the band list is what lacks it
    case Reason::noStandardParts:
    case Reason::noResonance:
    case Reason::beyondArithmetic: return {};
  }
  return {};
}

Equaliser builtOrRefused(const Arguments& args, const EqualiserArguments& asked) {
  try {
    // Only EqualiserRefusal is reworded; other exceptions pass through unchanged.
    return buildEqualiser(asked.request);
  } catch (const EqualiserRefusal& refusal) {
    throw InputError(refusalText(refusal, args, asked), refusedOptions(refusal, asked));
  }
}

// Each pair of bands that act as one is told, the first few of them.
void noteBandsAsOne(const std::vector<StageBand>& bands, Warnings& warnings) {
  const std::vector<BandsAsOne> pairs = bandsActingAsOne(bands);
  // Five pairs give three full sentences and then "2 more pairs"; four give three and "1 more
  // pair".
  constexpr std::size_t mostTold = 3;
  for (std::size_t k = 0; k < pairs.size() && k < mostTold; ++k) {
    const BandsAsOne& pair = pairs[k];
    const StageBand& a = bands[pair.first];
    const StageBand& b = bands[pair.second];
    const std::string which = "bands " + std::to_string(pair.first + 1) + " and " + std::to_string(pair.second + 1);
    if (pair.same) {
      warnings.push_back(which + " are both at " + centreText(a.nominal) +
                         ": their branches act as one band, and --set and --band name only the first");
    } else {
      // The distance apart is a fraction, so 0.012 is told as 1.2 percent.
      warnings.push_back(which + " (" + centreText(a.nominal) + " and " + centreText(b.nominal) + ") lie " +
                         report::formatPlain(pair.apart * 100, 2) +
                         "% apart, within a tenth of their width at 3 dB: their branches act as one band");
    }
  }
  if (pairs.size() > mostTold) {
    const std::size_t more = pairs.size() - mostTold;
    warnings.push_back(std::to_string(more) + (more == 1 ? " more pair of bands acts as one band"
                                                         : " more pairs of bands act as one band each"));
  }
}

}  // namespace

ShownEqualiser equaliserOrRefuse(const Arguments& args, const EqualiserArguments& asked) {
  // The equaliser is built first because the title, note and labels are all read from it.
  ShownEqualiser shown{builtOrRefused(args, asked), "", {}, ""};
  shown.title = titleOf(asked.bands, shown.eq);
  if (const PlannedBands* planned = std::get_if<PlannedBands>(&asked.request.bands); planned && planned->ranges)
    shown.scalingNote = scaledR1sNote(shown.eq.stages.front().bands);
  // One index walks the requests and the built settings, so the model must return them in the
  // order asked.
  for (std::size_t i = 0; i < shown.eq.settings.size(); ++i) {
    shown.settingLabels.push_back(
        settingLabel(asked.request.settings[i], shown.eq.settings[i], shown.eq.stages.front().bands));
  }
  return shown;
}

void noteEqualiserWarnings(const Arguments& args, const EqualiserArguments& asked, const Equaliser& eq,
                           Warnings& warnings) {
  UnusualValues unusual;
  if (const PlannedBands* planned = std::get_if<PlannedBands>(&asked.request.bands)) {
    // A Q taken from the band spacing is not remarked on, only one the user typed.
    if (args.has("q") || args.has("octaves")) noteUnusualQ(unusual, *asked.bands.q);
    unusual.noteResistors(args, Resistors{planned->r1, planned->r2});
    // The exact centre is tested, while the nominal one names the band in the warning.
    if (!asked.bands.isoCentres) {
      for (const BandCentre& c : planned->centres)
        unusual.note("the centre frequency", c.exact, usualFrequencies, "band " + centreText(c.nominal));
    }
  }
  const Stage& stage = eq.stages.front();
  for (const auto& [name, value] :
       {std::pair{"rin", stage.rin}, std::pair{"rfb", stage.rfb}, std::pair{"pot", stage.pot}}) {
    // A typed value is quoted as written; one the user did not type is still checked, under its
    // option's name.
    if (args.has(name)) unusual.noteResistor(args, name, value);  // with the hint that m is milli
    else unusual.note("--" + std::string(name), value, usualResistors);
  }
  if (const std::optional<double> gbw = stage.opAmp.gbw) unusual.note(args.quoted("gbw"), *gbw, usualGainBandwidths);
  for (const std::string_view name : {"from", "to"}) {
    if (args.has(name)) unusual.note(args.quoted(name), name == "from" ? eq.sweep.from : eq.sweep.to, usualSweeps);
  }
  // Telling the collected values here puts them ahead of the warnings about bands that act as one.
  unusual.tell(warnings);
  noteBandsAsOne(stage.bands, warnings);
}

std::string noBandText(const std::string& what, const std::string& text, const std::vector<double>& nominals) {
  std::string list;
  // A list of 31 bands shows the first 12 and then ", ..."; exactly 12 are listed in full without
  // it.
  for (std::size_t i = 0; i < nominals.size() && i < 12; ++i) list += (i ? ", " : "") + centreText(nominals[i]);
  if (nominals.size() > 12) list += ", ...";
  return what + ": no band at '" + text + "'; the bands are " + list;
}

}  // namespace design::cli
