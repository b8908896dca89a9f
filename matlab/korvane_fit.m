function f = korvane_fit(r, model, varargin)
%KORVANE_FIT  Fit a model of diffusion (and a dark state) to a measured G(tau).
%
%   f = korvane_fit(r, model)
%   f = korvane_fit(r, model, Name, Value, ...)
%   g = korvane_fit(r, model, 'Columns', 'all', 'Shared', {'tauD'}, ...)
%   g = korvane_fit([r1 r2 ...], model, 'Column', 1, 'Shared', {'tauD'}, ...)
%
%   Fits one correlation column of the result struct r (from korvane_measure,
%   korvane_read or korvane_import) by weighted least squares with a
%   Levenberg-Marquardt search within bounds, and returns the parameters,
%   their errors, the reduced chi-squared and the residuals in the struct f.
%   With 'Shared', or with several results, it fits several curves at once
%   (a global fit, below). Plain MATLAB and Octave code; no toolbox.
%
%   MODELS (the second input; case does not matter)
%
%     G(tau) = Ginf + (1/N) * X(tau) * sum_i a_i * d_i(tau)
%
%     '3D'        one component diffusing freely in a 3D Gaussian focus:
%                 d(tau) = 1 / ((1 + tau/tauD) * sqrt(1 + tau/(kappa^2 tauD)))
%     '2D'        free diffusion in a plane (membranes):
%                 d(tau) = 1 / (1 + tau/tauD)
%     '3D+T', '2D+T'  the same with a dark state (triplet, blinking):
%                 X(tau) = 1 + T/(1-T) * exp(-tau/tauT)
%                 (X = 1 without '+T')
%     '3D+3D', '2D+2D', '3D+2D', '3D+3D+T', ...  two components:
%                 a_1 = 1 - fraction, a_2 = fraction, times tauD and tauD2
%     '3D+3D+3D', ...  three components: a_1 = 1 - fraction - fraction3,
%                 a_2 = fraction, a_3 = fraction3, times tauD, tauD2, tauD3
%     'anomalous 3D', 'anomalous 2D+T', ...  anomalous diffusion: every
%                 tau/tauD above becomes (tau/tauD)^alpha
%
%   with
%     tau       lag time (s)
%     N         mean number of molecules in the focus (apparent: background
%               lowers the amplitude, see Background)
%     tauD      diffusion time (s): the mean time to cross the focus
%               laterally, w0^2 / (4 D) for a focus of 1/e^2 radius w0
%     kappa     structure parameter z0 / w0 of the 3D Gaussian focus
%     T         share of time a molecule spends dark (0 <= T < 1)
%     tauT      relaxation time of the dark state (s)
%     fraction  share of the amplitude of component 2 (fraction3: of
%               component 3); with equal brightness, the share of molecules
%     alpha     anomalous exponent (1: free diffusion, < 1: hindered)
%     Ginf      the value G tends to at long lags (1 for the symmetric
%               normalisation korvane uses)
%   The component shares a_i are amplitudes: a component of brightness b_i
%   and n_i molecules has a_i proportional to n_i b_i^2.
%
%   PARAMETERS AND DEFAULTS
%
%   Every parameter is fitted except kappa (fixed at 5) and Ginf (fixed at
%   1): tauD and kappa trade off against each other on a noisy curve, so
%   kappa is fixed unless freed with Free (better: measure it once on a dye
%   of known diffusion and fix it at that value). Starting values come from
%   the curve itself: N from the amplitude at the first lags fitted (G - 1
%   = 1/N), tauD from the lag where G - 1 has fallen to half of it, tauT
%   from a thirtieth of that, T = 0.1; several nearby starts are tried and
%   the best fit kept. Default bounds: N, tauD, kappa > 0, 0 < tauT <= tauD
%   (a dark state slower than diffusion would trade off with N and T; give
%   Lower or Upper for tauT and those bounds hold instead), 0 <= T <= 0.999,
%   0 <= fraction <= 1, 0.1 <= alpha <= 2.
%
%   OPTIONS (Name, Value pairs; names are case-insensitive)
%
%     'Column'       the column of r.G to fit: an index, a label such as
%                    'ch1xch2' (see r.columns), or 'all' for a struct array
%                    with one fit per column (default 1); several columns
%                    as a vector of indices or a cell of labels. 'Columns'
%                    is the same option.
%     'Shared'       a name or a cell of names of parameters the curves of a
%                    global fit have in common, e.g. {'tauD', 'kappa'}; {}
%                    for none. Makes the fit of several columns one global
%                    fit.
%     'LagRange'     [first last], the lags to fit (s). Default: from the
%                    first lag with a finite weight up to the last lag the
%                    measurement reached (finite G and weight); for a
%                    recorded file (korvane_correlate) from r.instrumentLag
%                    on: below 10 times the larger of the shortest gap
%                    between its photons and its sync period, G shows the
%                    instrument (the detectors' dead time, afterpulsing,
%                    the laser's pulses), not the sample.
%     'Weights'      the error of each lag used as weight 1/sigma^2:
%                    'sem' (default): from r.Gsem, the standard error of
%                      the mean over the segments: each lag's sigma^2 is
%                      the mean Gsem^2 of its 4 neighbours on either side,
%                      without its own (a lag's own Gsem grows with its own
%                      G and would bias the fit low where photon counts are
%                      few);
%                    'counting': photon counting noise
%                      sigma = sqrt(G / (Ia Ib dtau (elapsed - tau))), with
%                      the count rates Ia, Ib of the column's detectors and
%                      the lag's channel width dtau; the fallback when
%                      r.Gsem has no finite value (fewer than 2 segments),
%                      and it understates the noise at long lags;
%                    'none': all lags alike (sigma = 1);
%                    or a vector of sigma, one per lag of r.tau.
%     'Start'        struct of starting values, e.g. struct('tauD', 50e-6).
%     'Fixed'        struct of parameters to fix at the given values, e.g.
%                    struct('kappa', 4.2), or a cell of names fixed at their
%                    start values.
%     'Free'         a name or a cell of names to fit that are fixed by
%                    default: 'kappa', 'Ginf'.
%     'Lower', 'Upper'  structs of bounds, e.g. struct('tauT', 20e-6).
%     'Background'   the background count rate of each detector, [B1 B2]
%                    in counts/s (a scalar for both): adds Ncorrected.
%     'FocusRadius'  the focus's 1/e^2 radius w0 (m): adds the diffusion
%                    coefficient(s) and the concentration.
%     'FocusHeight'  the focus's 1/e^2 half height z0 (m) for the
%                    concentration; default kappa * w0.
%     'Jackknife'    false skips the jackknife (one fit instead of one per
%                    segment more; errors then from the Jacobian). Default
%                    true.
%
%   ERRORS: WHICH IS WHICH
%
%     f.errors          jackknife over the valid segments (r.segments(r.valid)):
%                       the fit is repeated with each segment left out in
%                       turn (G and weights from the others, normalised
%                       over them as korvane_measure normalises r.G), and
%                       error^2 = (S-1)/S * sum((p_i - mean(p_i))^2). It
%                       reflects the actual spread of the result, also the
%                       correlation between neighbouring lags of a multi-tau
%                       curve, and needs at least 3 valid segments; with
%                       fewer, f.errors holds the Jacobian errors and a
%                       warning says so. f.errorMethod says which it is.
%     f.errorsJacobian  the classic standard errors: sqrt of the diagonal of
%                       inv(J'WJ) * chi2red at the optimum. They treat the
%                       lags as independent and therefore understate the
%                       uncertainty of a multi-tau curve, often several-fold.
%     Fixed parameters have error 0.
%
%   BACKGROUND CORRECTION
%
%     Uncorrelated background of rate B on a detector of total rate I
%     (counts/s, what r.countRate holds) adds to the denominator of G but
%     not to its correlated part: the amplitude falls by ((I-B)/I)^2. The N
%     fitted is therefore the apparent one, and
%       Ncorrected = N * (1 - B1/I1) * (1 - B2/I2)
%     for the column's two detectors (the same detector twice for an
%     autocorrelation: N * (1 - B/I)^2).
%
%   OUTPUT
%
%     f.values.<name>, f.errors.<name>, f.errorsJacobian.<name>
%                     the model's parameters (names above) and, derived:
%                     Ncorrected (with Background), countsPerMolecule (counts/s
%                     per molecule: the geometric mean of the column's
%                     detectors' rates, less background, over N or
%                     Ncorrected; of a result of lifetime filters, the
%                     components' rates, r.countRate * r.filters.share, each
%                     a component's photons on both detectors), and with FocusRadius: D (m^2/s, w0^2 /
%                     (4 tauD); D2, D3 for further components; not for
%                     anomalous models) and concentration (mol/L,
%                     N / (pi^1.5 w0^2 z0) over Avogadro's number, 3D models)
%                     or density (molecules per m^2, N / (pi w0^2), 2D
%                     models). Derived errors scale with the relative error
%                     of N or tauD (the rates and focus sizes taken as exact).
%     f.errorMethod   'jackknife over S segments' or 'Jacobian (scaled by chi2red)'
%     f.model         the model's name;  f.column: the column's label (of
%                     lifetime filters the components' names, r.components,
%                     as 'fast' or 'fast x slow', which Column takes too);
%                     f.source: r.file, or 'measurement started ...' (what
%                     korvane_export's fit table names it by)
%     f.parameters    the model's parameter names;  f.free: those fitted
%     f.chi2red       chi^2 / (lags - free parameters);  f.dof: that count
%     f.tau, f.G, f.sigma  the lags fitted, G there and the sigma of each
%     f.fit           the model at f.tau
%     f.residuals     f.G - f.fit;  f.weightedResiduals: divided by f.sigma
%     f.lagRange      [first last] lag fitted (s)
%     f.weighting     'sem', 'counting', 'none' or 'given'
%     f.background    [B1 B2] given, or []
%     f.converged, f.iterations  of the search (converged false when the
%                     search stopped, with a warning that says why)
%     f.limits.<name> [lower upper], the one-sided 95 % bound of a scale
%                     parameter (N, a time, kappa) the curve does not
%                     determine (its error is then Inf; see
%                     korvane:fit:undetermined); an empty struct otherwise
%
%   GLOBAL FITS
%
%     The columns named by Column (with Shared given), or the same column of
%     every result of a struct array r (results of one mode), are fitted
%     together: each curve has its own parameters, except the Shared ones,
%     one value for all; the weights, bounds, starts and options are those
%     of a single fit, the search minimises the summed chi^2 of all curves,
%     and the jackknife leaves the n-th valid segment of every result out
%     together (a result with fewer segments keeps all of them in the later
%     groups). With nothing shared, each curve's values and errors are those
%     of its own fit. The result g:
%
%     g.values.<name>, g.errors.<name>, g.errorsJacobian.<name>
%                     1 x K, one per curve (a shared parameter K times the
%                     same), derived quantities included
%     g.curves        K x 1 fits in the layout of a single fit (below), each
%                     with its own curve, residuals and chi2red (chi^2 of the
%                     curve over its share of the degrees of freedom)
%     g.columns, g.shared, g.parameters, g.free, g.model, g.errorMethod
%     g.chi2red, g.dof  of all curves together;  g.global: true
%     g.replicas.<name>  S x K: the jackknife's fits with segment n left
%                     out (empty struct without a jackknife)
%
%   WARNINGS
%
%     korvane:fit:shortSegments  a measurement (its valid segments
%       together) shorter than 1e4 times the slowest diffusion time fitted,
%       or than 2e4 tauD / N when N < 2: G is normalised by the mean count
%       rate of the whole measurement, which lowers G at long lags, so
%       tauD (and N) can come out low, more so the larger the amplitude
%       1/N, and their errors are less sure. On the virtual correlator
%       (N = 2 with its background, tauD = 2 ms, 20 segments) the bias
%       stays within the errors: over 72 runs of 10 s the mean tauD is
%       2.9 +- 1.3 % high (a skewed scatter of 11 %; the mean pull is
%       0.0, the rms pull 1.0), over 56 runs of 40 s 0.0 +- 0.7 % (rms pull
%       1.1). Measure longer.
%     korvane:fit:fewSegments  fewer than 3 valid segments: f.errors are the
%       Jacobian errors.
%     korvane:fit:instrumentLags  a LagRange that begins below
%       r.instrumentLag of a recorded file: those lags show the
%       instrument, and the fit takes them for the sample.
%     korvane:fit:notConverged  the search stopped before converging: after
%       its steps, or where the model or its derivatives leave the finite
%       numbers (the warning says which); f.converged is false.
%     korvane:fit:undetermined  a scale parameter the curve does not
%       determine (kappa of a curve whose shape no longer depends on it):
%       even alone its error in log would exceed 1. Its errors are Inf and
%       f.limits holds the bound the profile of chi^2 sets (the others
%       fitted anew at each value; chi^2's rise of 2.71 chi2red scaled by
%       how much the jackknife widens the other parameters' variances).
%     korvane:fit:atBound  a free parameter ended at a bound (T at 0 for a
%       curve without a dark state, tauT at tauD, ...) or tauT below the
%       first lag fitted: the curve does not determine it, and its errors
%       mean little. Fix it or fit a simpler model.
%
%   EXAMPLE
%
%     r = korvane_measure(60, 'Segments', 10);
%     f = korvane_fit(r, '3D+T', 'Background', [1000 1000]);
%     fprintf('N = %.3f +- %.3f, tauD = %.1f +- %.1f us\n', f.values.N, ...
%       f.errors.N, 1e6 * f.values.tauD, 1e6 * f.errors.tauD);
%     korvane_plot(r, f);
%
%   See also KORVANE_PLOT, KORVANE_MEASURE, KORVANE_FCCS, KORVANE_CALIBRATE, KORVANE.

if nargin < 2
  error('korvane:fit:missingInput', ...
    'korvane_fit needs a result struct and a model name, e.g. f = korvane_fit(r, ''3D'')');
end
if isstruct(r) && numel(r) > 1
  for n = 1:numel(r)
    kv.result.check(r(n), 'fit', 'korvane_fit');
  end
else
  kv.result.check(r, 'fit', 'korvane_fit');
end
spec = kv.fit.models(model);
opts = kv.fit.options(spec, r, varargin);
if opts.global
  f = kv.fit.global_fit(r, spec, opts);
  return;
end
if numel(opts.columns) > 1
  for n = numel(opts.columns):-1:1
    one = opts;
    one.columns = opts.columns(n);
    f(n) = kv.fit.column(r, spec, one); %#ok<AGROW>
  end
  return;
end
f = kv.fit.column(r, spec, opts);
