function failures = check_fit_search(distFolder)
%CHECK_FIT_SEARCH  The least-squares search on problems it cannot finish:
%   a model that overflows past a wall, one whose derivatives overflow where
%   it starts, one that is not finite at its start and one that goes to Inf
%   along the way down. Each must end within its step limit with converged
%   false and a reason, never pass a non-finite matrix to the solver and
%   never claim a minimum; a finite problem still converges. Then
%   korvane_fit on a curve whose model overflows: a warning with the reason
%   and f.converged false.
failures = 0;
addpath(distFolder);
% name, residuals, start, lower, upper, converges
wall = @(q) (q - 3) ./ (q <= 1);                       % Inf (or NaN) beyond q = 1, minimum at 3
steep = @(q) [q(1) - 2; exp(1e4 * (q(2) - 1)) * (q(2) > 1)];
cases = {
  'a wall it cannot pass',           wall,                         0.5,        -Inf,   Inf,   false
  'derivatives that overflow',       @(q) [q(1) - 2; (q(2) - 1.5) ./ (q(2) <= 1)], [0; 1], [-Inf; -Inf], [Inf; Inf], false
  'residuals not finite at start',   @(q) [q - 1; Inf],            0,          -Inf,   Inf,   false
  'steps that overflow',             steep,                        [0; 0.5],   [-Inf; -Inf], [Inf; Inf], true
  'a plain parabola',                @(q) [q(1) - 2; 3 * (q(2) + 1)], [0; 0], [-Inf; -Inf], [Inf; Inf], true
};
for n = 1:size(cases, 1)
  [name, residuals, q0, lo, hi, converges] = cases{n, :};
  tic;
  [q, chi2, J, iterations, converged, reason] = kv.fit.lm(residuals, q0, lo, hi);
  seconds = toc;
  ok = converged == converges && seconds < 20 && iterations <= 400;
  if converges
    ok = ok && isfinite(chi2) && all(isfinite(q)) && isempty(reason);
  else
    ok = ok && ischar(reason) && ~isempty(reason);
  end
  failures = expect(failures, ok, sprintf('%s: converged %d after %d steps (%s)', name, converged, iterations, reason));
end

% korvane_fit on a curve its model cannot reach without overflow: a
% start N so small that 1/N overflows, within the bounds given.
tau = logspace(-7, -1, 120)';
G = 1 + (1 / 2) ./ ((1 + tau / 1e-4) .* sqrt(1 + tau / (25 * 1e-4)));
r = struct('tau', tau, 'G', G, 'Gsem', 1e-3 * ones(size(tau)));
lastwarn('');
warning('off', 'korvane:fit:atBound');
f = korvane_fit(r, '3D', 'Jackknife', false, 'Start', struct('N', 1e-320), 'Lower', struct('N', 0), ...
  'Upper', struct('N', 1e-300));
[message, identifier] = lastwarn();
failures = expect(failures, ~f.converged && strcmp(identifier, 'korvane:fit:notConverged') && ...
  ~isempty(strfind(message, 'finite')), ...
  sprintf('korvane_fit of a model that overflows: converged %d, warning %s: %s', f.converged, identifier, message));
