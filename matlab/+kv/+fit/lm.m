function [q, chi2, J, iterations, converged, reason] = lm(residuals, q, lo, hi)
%LM  Levenberg-Marquardt least squares within bounds.
%   [q, chi2, J, iterations, converged, reason] = kv.fit.lm(residuals, q0, lo, hi)
%   minimises chi2 = sum(residuals(q).^2) over the column q with
%   lo <= q <= hi (elementwise, -Inf/Inf for none), starting from q0.
%   residuals(q) returns a column, already divided by its errors. J is the
%   Jacobian of the residuals at the optimum (forward differences, stepped
%   inward at an upper bound).
%
%   Marquardt's damping scales the diagonal of J'J; a trial step is
%   projected onto the bounds and kept only when it lowers chi2. The search
%   ends when a step lowers chi2 by less than 1e-10 of itself, when no
%   damping up to 1e12 finds a lower chi2, or after 400 trial steps. A step
%   that leaves the finite numbers counts as a failed one, so it too only
%   raises the damping up to that limit; residuals or a Jacobian that are
%   not finite where the search stands end it at once: nothing non-finite
%   reaches the linear solver. Then converged is false and reason says why
%   ('' when converged, else a phrase for a warning).
q = min(max(q(:), lo(:)), hi(:));
lo = lo(:);
hi = hi(:);
maxDamping = 1e12;
converged = false;
reason = '';
iterations = 0;
r = residuals(q);
chi2 = r' * r;
if ~isfinite(chi2)
  J = NaN(numel(r), numel(q));
  reason = 'the model or its residuals are not finite at the start';
  return;
end
J = jacobian(residuals, q, r, hi, lo);
lambda = 1e-3;
held = lo == hi;
while iterations < 400
  iterations = iterations + 1;
  if ~all(isfinite(J(:)))
    reason = 'the model is not finite next to the parameters reached (its derivatives are not)';
    return;
  end
  A = J' * J;
  g = J' * r;
  scale = diag(A);
  scale(scale <= 0) = max([scale; 1]) * eps;
  damped = A + lambda * diag(scale);
  damped(held, :) = 0;
  damped(:, held) = 0;
  damped(held, held) = eye(sum(held));
  if ~all(isfinite(damped(:))) || ~all(isfinite(g))
    reason = 'the curvature of chi2 overflows at the parameters reached';
    return;
  end
  if rcond(damped) > 1e-13
    delta = -damped \ g;
  else
    delta = -pinv(damped) * g;  % a parameter without effect here: no step for it
  end
  trial = min(max(q + delta, lo), hi);
  improved = false;
  if all(isfinite(trial))
    rTrial = residuals(trial);
    chi2Trial = rTrial' * rTrial;
    improved = isfinite(chi2Trial) && chi2Trial < chi2;
  end
  if improved
    decrease = chi2 - chi2Trial;
    q = trial;
    r = rTrial;
    chi2 = chi2Trial;
    J = jacobian(residuals, q, r, hi, lo);
    lambda = max(lambda / 10, 1e-12);
    if decrease <= 1e-10 * chi2
      converged = true;
      break;
    end
  else
    lambda = lambda * 10;
    if lambda > maxDamping
      if all(isfinite(trial)) && isfinite(chi2Trial)
        % No step downhill at any damping: a minimum within the precision
        % of the residuals.
        converged = true;
      else
        reason = 'every step from the parameters reached leaves the finite numbers';
      end
      break;
    end
  end
end
if ~converged && isempty(reason)
  reason = sprintf('%d steps did not converge', iterations);
end

function J = jacobian(residuals, q, r, hi, lo)
% A coordinate held by its bounds (lo = hi) has no column: it never moves.
J = zeros(numel(r), numel(q));
for k = find(lo(:)' < hi(:)')
  h = 1e-7 * max(abs(q(k)), 1);
  if q(k) + h > hi(k)
    h = -h;
  end
  shifted = q;
  shifted(k) = q(k) + h;
  J(:, k) = (residuals(shifted) - r) / h;
end
