#include "model/fit.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace design {

namespace {

using Complex = std::complex<double>;

// Division as the fit's inner loops need it, without the library's guard
// against overflow and infinities (its values lie far inside the range of
// doubles: admittances, conductances and gains of an audio stage), which
// takes most of their time.
Complex over(Complex a, Complex b) {
  const double n = 1 / (b.real() * b.real() + b.imag() * b.imag());
  return {(a.real() * b.real() + a.imag() * b.imag()) * n, (a.imag() * b.real() - a.real() * b.imag()) * n};
}

Complex inverse(Complex b) {
  const double n = 1 / (b.real() * b.real() + b.imag() * b.imag());
  return {b.real() * n, -b.imag() * n};
}

// 20·log10|g| from |g|², without the square root.
double decibelsOf(Complex g) { return 10 * std::log10(std::norm(g)); }

constexpr double audioBase = 81;  // the audio law of model/slider.cpp: (81^t − 1)/80

double audioSlope(double travel) { return std::log(audioBase) * std::pow(audioBase, travel) / (audioBase - 1); }

// A curve on the grid: straight lines in log f between its points, held
// level beyond its ends. `value` picks the point's level or weight.
template <typename Value>
std::vector<double> onGrid(const std::vector<TargetPoint>& points, const std::vector<double>& grid, Value value) {
  std::vector<double> out;
  out.reserve(grid.size());
  std::size_t j = 0;
  for (const double f : grid) {
    while (j + 1 < points.size() && points[j + 1].frequency < f) ++j;
    if (f <= points.front().frequency) {
      out.push_back(value(points.front()));
    } else if (j + 1 >= points.size()) {
      out.push_back(value(points.back()));
    } else {
      const TargetPoint& a = points[j];
      const TargetPoint& b = points[j + 1];
      const double u = std::log(f / a.frequency) / std::log(b.frequency / a.frequency);
      out.push_back(value(a) + (value(b) - value(a)) * std::min(1.0, u));
    }
  }
  return out;
}

// What the solver needs of the request, worked out once: the grid, every
// branch's admittance on it (the sliders do not change it), the op-amp's
// 1/A there, and each curve's target and weights.
struct Prepared {
  const Stage* stage = nullptr;
  Taper taper = Taper::linear;
  std::vector<double> frequencies;
  std::vector<Complex> admittances;  // grid point by grid point, a band at a time
  std::vector<Complex> beta;         // 1/A; empty for ideal op-amps
  std::vector<std::vector<double>> targets;
  std::vector<std::vector<double>> weights;
};

Prepared prepare(const FitRequest& request) {
  Prepared p;
  p.stage = &request.stage;
  p.taper = request.taper;
  p.frequencies = frequenciesOf(request.grid);
  const std::size_t n = request.stage.bands.size();
  p.admittances.reserve(p.frequencies.size() * n);
  for (const double f : p.frequencies) {
    for (const StageBand& band : request.stage.bands)
      p.admittances.push_back(branchAdmittance(band.parts, request.stage.opAmp, f));
    if (const std::optional<double> gbw = request.stage.opAmp.gbw)
      p.beta.emplace_back(1 / request.stage.opAmp.dcGain, f / *gbw);
  }
  for (const FitCurve& curve : request.curves) {
    std::vector<double> target = onGrid(curve.points, p.frequencies, [](const TargetPoint& t) { return t.decibels; });
    if (curve.flatten) {
      double mean = 0;
      for (const double t : target) mean += t;
      mean /= static_cast<double>(target.size());
      for (double& t : target) t = mean - t;
    }
    p.targets.push_back(std::move(target));
    p.weights.push_back(onGrid(curve.points, p.frequencies, [](const TargetPoint& t) { return t.weight; }));
  }
  return p;
}

// A band's share of the three sums of the stage's stars (stageGain's
// across, fromP and fromN) with its wiper at x.
struct Star {
  Complex across;
  Complex fromP;
  Complex fromN;
};

Star starOf(double pot, Complex y, double x) {
  const double ra = x * pot;
  const double rb = (1 - x) * pot;
  const Complex inv = inverse(pot + ra * rb * y);
  return Star{inv, y * rb * inv, y * ra * inv};
}

// The stage's gain from the sums, as stageGain works it out.
Complex gainOfSums(const Prepared& p, std::size_t k, const Star& sum) {
  const Stage& stage = *p.stage;
  if (p.beta.empty()) return over(1.0 + stage.rfb * sum.fromN, 1.0 + stage.rin * sum.fromP);
  const Complex beta = p.beta[k];
  const double gin = 1 / stage.rin;
  const double gf = 1 / stage.rfb;
  const Complex u = gf + sum.fromN;
  const Complex loop = gf + (u + sum.across) * beta;
  const Complex o = over(u, loop);
  return over(o * gin, gin + sum.fromP + sum.across * o * beta);
}

// The stage's gain in dB at grid point k for `wipers`, as stageGain works it
// out; with `slopes`, also d(dB)/d(wiper) of every band into it, through the
// partial derivatives of the gain by the three sums of the bands' stars.
double gainAt(const Prepared& p, std::size_t k, const std::vector<double>& wipers, std::vector<Complex>* scratch,
              double* slopes) {
  const Stage& stage = *p.stage;
  const std::size_t n = stage.bands.size();
  const Complex* y = &p.admittances[k * n];
  const double pot = stage.pot;
  Complex across = 0;
  Complex fromP = 0;
  Complex fromN = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = wipers[i];
    const double ra = x * pot;
    const double rb = (1 - x) * pot;
    const Complex inv = inverse(pot + ra * rb * y[i]);
    across += inv;
    fromP += y[i] * rb * inv;
    fromN += y[i] * ra * inv;
    if (slopes != nullptr) {
      // d/dx of 1/d, y·rb/d and y·ra/d, with d = RPOT + ra·rb·y.
      const Complex dd = pot * pot * (1 - 2 * x) * y[i] * inv;
      Complex* s = &(*scratch)[3 * i];
      s[0] = -dd * inv;
      s[1] = y[i] * (-pot - rb * dd) * inv;
      s[2] = y[i] * (pot - ra * dd) * inv;
    }
  }
  Complex gain;
  Complex byAcross = 0;
  Complex byP;
  Complex byN;
  if (p.beta.empty()) {
    const Complex den = inverse(1.0 + stage.rin * fromP);
    gain = (1.0 + stage.rfb * fromN) * den;
    byP = -stage.rin * gain * den;
    byN = stage.rfb * den;
  } else {
    // stageGain's single-pole form: G = gin·O/D, O = u/loop, D = gin + P + A·u·β/loop, u = gf + N.
    const Complex beta = p.beta[k];
    const double gin = 1 / stage.rin;
    const double gf = 1 / stage.rfb;
    const Complex u = gf + fromN;
    const Complex loop = gf + (u + across) * beta;
    const Complex inverseLoop = inverse(loop);
    const Complex o = u * inverseLoop;
    const Complex c = across * o * beta;
    const Complex inverseD = inverse(gin + fromP + c);
    gain = o * gin * inverseD;
    if (slopes != nullptr) {
      const Complex loop2 = inverseLoop * inverseLoop;
      const Complex oByN = (gf + across * beta) * loop2;
      const Complex oByA = -u * beta * loop2;
      const Complex cByA = u * beta * (gf + u * beta) * loop2;
      const Complex cByN = across * beta * (gf + across * beta) * loop2;
      byP = -gain * inverseD;
      byN = gin * (oByN - o * cByN * inverseD) * inverseD;
      byAcross = gin * (oByA - o * cByA * inverseD) * inverseD;
    }
  }
  if (slopes != nullptr) {
    constexpr double toDecibels = 20 / std::numbers::ln10;
    const Complex inverseGain = inverse(gain);
    for (std::size_t i = 0; i < n; ++i) {
      const Complex* s = &(*scratch)[3 * i];
      slopes[i] = toDecibels * std::real((byAcross * s[0] + byP * s[1] + byN * s[2]) * inverseGain);
    }
  }
  return decibelsOf(gain);
}

// One fit: one setting of the sliders for the curves `curves` (one, or all
// of them for ganged pots), each with its own level when it is fitted.
class Solver {
 public:
  Solver(const Prepared& p, std::vector<std::size_t> curves, const std::vector<double>& lowest,
         const std::vector<double>& highest, bool fitLevel)
      : p_(p),
        curves_(std::move(curves)),
        bands_(p.stage->bands.size()),
        levels_(fitLevel ? curves_.size() : 0),
        size_(bands_ + levels_),
        lowest_(lowest),
        highest_(highest),
        scratch_(3 * bands_),
        response_(p.frequencies.size()),
        jacobian_(p.frequencies.size() * bands_) {
    lowest_.resize(size_, -std::numeric_limits<double>::infinity());
    highest_.resize(size_, std::numeric_limits<double>::infinity());
  }

  // The travels `start` within their bounds, and the levels at their best for them.
  std::vector<double> initial(const std::vector<double>& start) {
    std::vector<double> v(size_);
    for (std::size_t i = 0; i < bands_; ++i) v[i] = std::clamp(start[i], lowest_[i], highest_[i]);
    if (levels_ > 0) {
      respond(v, false);
      for (std::size_t c = 0; c < levels_; ++c) {
        double sum = 0;
        double weight = 0;
        for (std::size_t k = 0; k < response_.size(); ++k) {
          sum += weightOf(c, k) * (targetOf(c, k) - response_[k]);
          weight += weightOf(c, k);
        }
        v[bands_ + c] = weight > 0 ? sum / weight : 0;
      }
    }
    return v;
  }

  double costAt(const std::vector<double>& v) { return costOf(v, false); }

  // The setting, travels then levels, from the travels `start`; the
  // solver's iterations added to `iterations`, its cost into `cost`.
  std::vector<double> solve(const std::vector<double>& start, std::size_t& iterations, double& finalCost) {
    std::vector<double> v = initial(start);
    double cost = costOf(v, true);
    double lambda = 1e-3;
    constexpr std::size_t mostIterations = 300;
    std::vector<double> g(size_);
    std::vector<double> h(size_ * size_);
    for (std::size_t iteration = 0; iteration < mostIterations; ++iteration, ++iterations) {
      normalEquations(v, g, h);
      std::vector<std::size_t> free;
      for (std::size_t i = 0; i < size_; ++i) {
        const bool heldLow = v[i] <= lowest_[i] && g[i] > 0;
        const bool heldHigh = v[i] >= highest_[i] && g[i] < 0;
        if (!heldLow && !heldHigh) free.push_back(i);
      }
      if (free.empty()) break;
      bool moved = false;
      double step = 0;
      std::vector<double> trial;
      while (lambda < 1e16) {
        const std::vector<double> delta = dampedStep(free, g, h, lambda);
        trial = v;
        for (std::size_t j = 0; j < free.size(); ++j) {
          const std::size_t i = free[j];
          trial[i] = std::clamp(v[i] + delta[j], lowest_[i], highest_[i]);
        }
        const double trialCost = costOf(trial, false);
        if (trialCost < cost) {
          step = 0;
          for (std::size_t i = 0; i < size_; ++i) step = std::max(step, std::abs(trial[i] - v[i]));
          const double gained = cost - trialCost;
          cost = trialCost;
          lambda = std::max(lambda / 3, 1e-12);
          moved = gained > 1e-10 * cost && step > 1e-9;
          v = std::move(trial);
          break;
        }
        lambda *= 4;
      }
      if (!moved) break;
      costOf(v, true);  // the slopes at the new setting
    }
    finalCost = cost;
    return v;
  }

  // One sweep of the sliders in turn, each tried at every step of a dense
  // grid across its bounds with the others held (the best level worked out
  // for each), and moved where that costs less: a way out of a minimum that
  // the solver's steps, local as they are, cannot leave. True when any moved.
  bool scan(std::vector<double>& v, double& cost) {
    const std::size_t m = response_.size();
    std::vector<double> wipers(bands_);
    for (std::size_t i = 0; i < bands_; ++i) wipers[i] = wiperAt(p_.taper, v[i]);
    std::vector<Star> sums(m, Star{0, 0, 0});
    std::vector<Star> mine(m);
    std::vector<double> trial(m);
    const double pot = p_.stage->pot;
    for (std::size_t k = 0; k < m; ++k) {
      for (std::size_t i = 0; i < bands_; ++i) {
        const Star s = starOf(pot, p_.admittances[k * bands_ + i], wipers[i]);
        sums[k].across += s.across;
        sums[k].fromP += s.fromP;
        sums[k].fromN += s.fromN;
      }
    }
    bool moved = false;
    std::vector<double> levels(levels_);
    for (std::size_t b = 0; b < bands_; ++b) {
      for (std::size_t k = 0; k < m; ++k) mine[k] = starOf(pot, p_.admittances[k * bands_ + b], wipers[b]);
      double bestTravel = v[b];
      double bestCost = cost;
      std::vector<double> bestLevels;
      constexpr int steps = 16;
      for (int step = 0; step <= steps; ++step) {
        const double t = lowest_[b] + (highest_[b] - lowest_[b]) * step / steps;
        if (t == v[b]) continue;
        const double x = wiperAt(p_.taper, t);
        for (std::size_t k = 0; k < m; ++k) {
          const Star s = starOf(pot, p_.admittances[k * bands_ + b], x);
          const Star changed{sums[k].across - mine[k].across + s.across, sums[k].fromP - mine[k].fromP + s.fromP,
                             sums[k].fromN - mine[k].fromN + s.fromN};
          trial[k] = decibelsOf(gainOfSums(p_, k, changed));
        }
        const double c = costWithBestLevels(trial, v, levels);
        if (c < bestCost * (1 - 1e-12)) {
          bestCost = c;
          bestTravel = t;
          bestLevels = levels;
        }
      }
      if (bestTravel == v[b]) continue;
      moved = true;
      v[b] = bestTravel;
      cost = bestCost;
      for (std::size_t c = 0; c < levels_; ++c) v[bands_ + c] = bestLevels[c];
      wipers[b] = wiperAt(p_.taper, bestTravel);
      for (std::size_t k = 0; k < m; ++k) {
        const Star s = starOf(pot, p_.admittances[k * bands_ + b], wipers[b]);
        sums[k].across += s.across - mine[k].across;
        sums[k].fromP += s.fromP - mine[k].fromP;
        sums[k].fromN += s.fromN - mine[k].fromN;
      }
    }
    return moved;
  }

 private:
  // The cost of the response `r`, with each fitted level at its best for it
  // (the weighted mean of what is missing) into `levels`; `v`'s otherwise.
  double costWithBestLevels(const std::vector<double>& r, const std::vector<double>& v, std::vector<double>& levels) {
    double cost = 0;
    for (std::size_t c = 0; c < curves_.size(); ++c) {
      double level = levelOf(v, c);
      if (levels_ > 0) {
        double sum = 0;
        double weight = 0;
        for (std::size_t k = 0; k < r.size(); ++k) {
          sum += weightOf(c, k) * (targetOf(c, k) - r[k]);
          weight += weightOf(c, k);
        }
        level = levels[c] = weight > 0 ? sum / weight : 0;
      }
      for (std::size_t k = 0; k < r.size(); ++k) {
        const double miss = r[k] + level - targetOf(c, k);
        cost += 0.5 * weightOf(c, k) * miss * miss;
      }
    }
    return cost;
  }

  double targetOf(std::size_t c, std::size_t k) const { return p_.targets[curves_[c]][k]; }
  double weightOf(std::size_t c, std::size_t k) const { return p_.weights[curves_[c]][k]; }

  // The response (and with `slopes` its Jacobian by travel) at `v`.
  void respond(const std::vector<double>& v, bool slopes) {
    std::vector<double> wipers(bands_);
    for (std::size_t i = 0; i < bands_; ++i) wipers[i] = wiperAt(p_.taper, v[i]);
    for (std::size_t k = 0; k < response_.size(); ++k) {
      double* row = slopes ? &jacobian_[k * bands_] : nullptr;
      response_[k] = gainAt(p_, k, wipers, &scratch_, row);
      if (slopes)
        for (std::size_t i = 0; i < bands_; ++i) row[i] *= wiperSlope(p_.taper, v[i]);
    }
  }

  double levelOf(const std::vector<double>& v, std::size_t c) const { return levels_ > 0 ? v[bands_ + c] : 0; }

  double costOf(const std::vector<double>& v, bool slopes) {
    respond(v, slopes);
    double cost = 0;
    for (std::size_t c = 0; c < curves_.size(); ++c) {
      for (std::size_t k = 0; k < response_.size(); ++k) {
        const double r = response_[k] + levelOf(v, c) - targetOf(c, k);
        cost += 0.5 * weightOf(c, k) * r * r;
      }
    }
    return cost;
  }

  // The gradient g = Jᵀ·W·r and the Gauss–Newton matrix Jᵀ·W·J at `v`, whose
  // response and Jacobian were the last worked out.
  void normalEquations(const std::vector<double>& v, std::vector<double>& g, std::vector<double>& h) const {
    std::fill(g.begin(), g.end(), 0.0);
    std::fill(h.begin(), h.end(), 0.0);
    std::vector<double> wr(curves_.size());
    for (std::size_t k = 0; k < response_.size(); ++k) {
      const double* row = &jacobian_[k * bands_];
      double weight = 0;
      double weighted = 0;
      for (std::size_t c = 0; c < curves_.size(); ++c) {
        wr[c] = weightOf(c, k) * (response_[k] + levelOf(v, c) - targetOf(c, k));
        weighted += wr[c];
        weight += weightOf(c, k);
      }
      for (std::size_t i = 0; i < bands_; ++i) {
        g[i] += row[i] * weighted;
        const double wi = weight * row[i];
        for (std::size_t j = i; j < bands_; ++j) h[i * size_ + j] += wi * row[j];
      }
      for (std::size_t c = 0; c < levels_; ++c) {
        const std::size_t l = bands_ + c;
        g[l] += wr[c];
        h[l * size_ + l] += weightOf(c, k);
        for (std::size_t i = 0; i < bands_; ++i) h[i * size_ + l] += weightOf(c, k) * row[i];
      }
    }
    for (std::size_t i = 0; i < size_; ++i)
      for (std::size_t j = 0; j < i; ++j) h[i * size_ + j] = h[j * size_ + i];
  }

  // The Levenberg–Marquardt step of the free variables: (H + λ·diag H)·δ = −g,
  // by Cholesky; the diagonal kept above a floor so that a slider that moves
  // nothing (a band beyond the grid) does not make it singular.
  std::vector<double> dampedStep(const std::vector<std::size_t>& free, const std::vector<double>& g,
                                 const std::vector<double>& h, double lambda) const {
    const std::size_t m = free.size();
    double largest = 0;
    for (const std::size_t i : free) largest = std::max(largest, h[i * size_ + i]);
    const double floor = std::max(largest, 1e-300) * 1e-12;
    std::vector<double> a(m * m);
    for (std::size_t r = 0; r < m; ++r) {
      for (std::size_t c = 0; c < m; ++c) a[r * m + c] = h[free[r] * size_ + free[c]];
      const double d = std::max(a[r * m + r], floor);
      a[r * m + r] = d * (1 + lambda);
    }
    for (std::size_t j = 0; j < m; ++j) {
      double d = a[j * m + j];
      for (std::size_t k = 0; k < j; ++k) d -= a[j * m + k] * a[j * m + k];
      d = std::sqrt(std::max(d, floor));
      a[j * m + j] = d;
      for (std::size_t i = j + 1; i < m; ++i) {
        double s = a[i * m + j];
        for (std::size_t k = 0; k < j; ++k) s -= a[i * m + k] * a[j * m + k];
        a[i * m + j] = s / d;
      }
    }
    std::vector<double> x(m);
    for (std::size_t i = 0; i < m; ++i) {
      double s = -g[free[i]];
      for (std::size_t k = 0; k < i; ++k) s -= a[i * m + k] * x[k];
      x[i] = s / a[i * m + i];
    }
    for (std::size_t i = m; i-- > 0;) {
      double s = x[i];
      for (std::size_t k = i + 1; k < m; ++k) s -= a[k * m + i] * x[k];
      x[i] = s / a[i * m + i];
    }
    return x;
  }

  const Prepared& p_;
  std::vector<std::size_t> curves_;
  std::size_t bands_;
  std::size_t levels_;
  std::size_t size_;
  std::vector<double> lowest_;
  std::vector<double> highest_;
  std::vector<Complex> scratch_;
  std::vector<double> response_;
  std::vector<double> jacobian_;
};

ChannelFit channelFit(const FitRequest& request, const Prepared& p, std::size_t curve,
                      const std::vector<double>& travels, double level) {
  ChannelFit fit;
  fit.travels = travels;
  fit.level = level;
  fit.target = p.targets[curve];
  std::vector<double> wipers(travels.size());
  for (std::size_t i = 0; i < travels.size(); ++i) wipers[i] = wiperAt(request.taper, travels[i]);
  double sum = 0;
  for (std::size_t k = 0; k < p.frequencies.size(); ++k) {
    const double f = p.frequencies[k];
    fit.fitted.push_back(decibels(stageGain(request.stage, wipers, f)) + level);
    const double miss = fit.fitted[k] - fit.target[k];
    sum += miss * miss;
    if (std::abs(miss) > fit.worst) {
      fit.worst = std::abs(miss);
      fit.worstAt = f;
    }
    if (std::abs(miss) > request.shortfall) {
      const bool extends = k > 0 && !fit.shortfalls.empty() && fit.shortfalls.back().to == p.frequencies[k - 1];
      if (!extends) fit.shortfalls.push_back(Shortfall{f, f, miss});
      Shortfall& s = fit.shortfalls.back();
      s.to = f;
      if (std::abs(miss) > std::abs(s.worst)) s.worst = miss;
    }
  }
  fit.rms = std::sqrt(sum / static_cast<double>(p.frequencies.size()));
  return fit;
}

// The travel at which band `b`, the others flat, has `decibels` at its
// centre, or the end of the travel nearest to it: each half of the travel
// moves the band's gain one way, so halving finds it.
double bandTravelFor(const FitRequest& request, std::size_t b, double decibels, double inside, double outside) {
  std::vector<double> wipers(request.stage.bands.size(), 0.5);
  const auto gain = [&](double travel) {
    wipers[b] = wiperAt(request.taper, travel);
    return design::decibels(stageGain(request.stage, wipers, request.stage.bands[b].centre));
  };
  const auto beyond = [&](double travel) {
    return outside > inside ? gain(travel) > decibels : gain(travel) < decibels;
  };
  if (!beyond(outside)) return outside;
  for (int i = 0; i < 60; ++i) {
    const double middle = 0.5 * (inside + outside);
    (beyond(middle) ? outside : inside) = middle;
  }
  return inside;
}

// Each band set alone to the curves' mean target at its centre (less its
// mean over the grid when the level is fitted).
std::vector<double> guidedStart(const FitRequest& request, const Prepared& p, const std::vector<std::size_t>& curves) {
  const double flat = flatTravel(request.taper);
  std::vector<double> start;
  for (std::size_t b = 0; b < request.stage.bands.size(); ++b) {
    const double centre = request.stage.bands[b].centre;
    const auto k = static_cast<std::size_t>(
        std::lower_bound(p.frequencies.begin(), p.frequencies.end(), centre) - p.frequencies.begin());
    double want = 0;
    for (const std::size_t c : curves) {
      const std::vector<double>& t = p.targets[c];
      double mean = 0;
      if (request.fitLevel) {
        for (const double v : t) mean += v;
        mean /= static_cast<double>(t.size());
      }
      want += t[std::min(k, t.size() - 1)] - mean;
    }
    want /= static_cast<double>(curves.size());
    start.push_back(want >= 0 ? bandTravelFor(request, b, want, flat, 1) : bandTravelFor(request, b, want, flat, 0));
  }
  return start;
}

}  // namespace

double gainAndSlopes(const Stage& stage, Taper taper, const std::vector<double>& travels, double frequency,
                     std::vector<double>& slopes) {
  FitRequest one{stage, taper, {}, true, Sweep{frequency, frequency, 1}, false, std::nullopt, 1};
  const Prepared p = prepare(one);
  std::vector<double> wipers(travels.size());
  for (std::size_t i = 0; i < travels.size(); ++i) wipers[i] = wiperAt(taper, travels[i]);
  std::vector<Complex> scratch(3 * travels.size());
  slopes.assign(travels.size(), 0.0);
  const double gain = gainAt(p, 0, wipers, &scratch, slopes.data());
  for (std::size_t i = 0; i < travels.size(); ++i) slopes[i] *= wiperSlope(taper, travels[i]);
  return gain;
}

double flatTravel(Taper taper) {
  // The audio law passes mid-track where 81^t = 41.
  return taper == Taper::log ? std::log(0.5 * (audioBase - 1) + 1) / std::log(audioBase) : 0.5;
}

double wiperSlope(Taper taper, double travel) {
  switch (taper) {
    case Taper::linear: return 1;
    case Taper::log: return audioSlope(travel);
    case Taper::w: return travel <= 0.5 ? audioSlope(2 * travel) : audioSlope(2 - 2 * travel);
  }
  return 1;
}

void travelBounds(const FitRequest& request, std::vector<double>& lowest, std::vector<double>& highest) {
  const std::size_t n = request.stage.bands.size();
  lowest.assign(n, 0.0);
  highest.assign(n, 1.0);
  if (!request.limit) return;
  const double flat = flatTravel(request.taper);
  for (std::size_t b = 0; b < n; ++b) {
    lowest[b] = bandTravelFor(request, b, -*request.limit, flat, 0);
    highest[b] = bandTravelFor(request, b, *request.limit, flat, 1);
  }
}

FitResult fitTarget(const FitRequest& request) {
  const Prepared p = prepare(request);
  FitResult result;
  result.frequencies = p.frequencies;
  travelBounds(request, result.lowest, result.highest);
  const std::size_t n = request.stage.bands.size();
  std::vector<std::vector<std::size_t>> groups;
  if (request.ganged) {
    groups.emplace_back();
    for (std::size_t c = 0; c < request.curves.size(); ++c) groups.back().push_back(c);
  } else {
    for (std::size_t c = 0; c < request.curves.size(); ++c) groups.push_back({c});
  }
  result.channels.resize(request.curves.size());
  for (const std::vector<std::size_t>& group : groups) {
    Solver solver(p, group, result.lowest, result.highest, request.fitLevel);
    // Sliders pinned at their ends can hold the solver in a poorer minimum
    // than another start finds: from flat, from each band set alone to the
    // target at its centre, and from a few sweeps of the sliders in turn
    // from flat; the best of the three run on with sweeps and solves until
    // a sweep finds no way down.
    std::vector<double> best;
    double bestCost = std::numeric_limits<double>::infinity();
    const std::vector<double> flat(n, flatTravel(request.taper));
    std::vector<double> swept = solver.initial(flat);
    double sweptCost = solver.costAt(swept);
    for (int round = 0; round < 2 && solver.scan(swept, sweptCost); ++round) {
    }
    swept.resize(n);
    for (const std::vector<double>& start : {flat, guidedStart(request, p, group), swept}) {
      double cost = 0;
      std::vector<double> v = solver.solve(start, result.iterations, cost);
      if (cost < bestCost) {
        bestCost = cost;
        best = std::move(v);
      }
    }
    for (int round = 0; round < 8 && solver.scan(best, bestCost); ++round) {
      const std::vector<double> travels(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(n));
      best = solver.solve(travels, result.iterations, bestCost);
    }
    const std::vector<double> travels(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t j = 0; j < group.size(); ++j) {
      const double level = request.fitLevel ? best[n + j] : 0;
      result.channels[group[j]] = channelFit(request, p, group[j], travels, level);
    }
  }
  return result;
}

ChannelFit settingFit(const FitRequest& request, std::size_t curve, const std::vector<double>& travels, double level) {
  return channelFit(request, prepare(request), curve, travels, level);
}

double fitCost(const FitRequest& request, std::size_t curve, const std::vector<double>& travels, double level) {
  const Prepared p = prepare(request);
  const ChannelFit fit = channelFit(request, p, curve, travels, level);
  double cost = 0;
  for (std::size_t k = 0; k < fit.fitted.size(); ++k) {
    const double miss = fit.fitted[k] - fit.target[k];
    cost += 0.5 * p.weights[curve][k] * miss * miss;
  }
  return cost;
}

}  // namespace design
