;;; eglot-labels.el --- Emacs's eglot against vosk-korvo lsp on a labelled listing  -*- lexical-binding: t -*-
;; The label error where it stands; go to definition from a use of @top to its definition; the
;; references of @top; renaming it everywhere.  Each finding is a line on standard output.
;; Run: VOSK_KORVO=... VOSK_LISTING=... emacs --batch -Q -l eglot-labels.el
(require 'package)
(add-to-list 'package-directory-list "/usr/share/emacs/site-lisp/elpa")
(package-initialize)
(require 'eglot)
(require 'flymake)
(require 'xref)

(defun vosk-say (format-string &rest args)
  (princ (concat (apply #'format format-string args) "\n")))

(defun vosk-wait (predicate what)
  "Let the server's messages in until PREDICATE holds, for 15 seconds at most."
  (let ((deadline (+ (float-time) 15)))
    (while (and (not (funcall predicate)) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (unless (funcall predicate) (error "Timed out: %s" what))))

(define-derived-mode korvo-basic-labelled-mode prog-mode "Korvo labelled"
  "Korvo BASIC listings without line numbers, one character a byte.")

(condition-case failure
    (let* ((listing (getenv "VOSK_LISTING"))
           (directory (file-name-directory listing))
           (project-find-functions (list (lambda (_) (cons 'transient directory))))
           (eglot-server-programs
            `((korvo-basic-labelled-mode . ("node" ,(getenv "VOSK_KORVO") "lsp" "--stdio"))))
           (eglot-send-changes-idle-time 0.1))
      (let ((coding-system-for-read 'latin-1))
        (find-file listing))
      (korvo-basic-labelled-mode)
      (apply #'eglot (eglot--guess-contact))
      (vosk-wait (lambda () (eglot-current-server)) "the server")
      (flymake-mode 1)
      (vosk-wait (lambda () (flymake-diagnostics)) "diagnostics")
      (dolist (d (flymake-diagnostics))
        (let ((begin (flymake-diagnostic-beg d)))
          (vosk-say "diagnostic %d:%d" (line-number-at-pos begin)
                    (save-excursion (goto-char begin) (1+ (current-column))))))
      ;; From the @top of `goto @top' (row 3) to where it is defined.
      (goto-char (point-min))
      (forward-line 2)
      (forward-char 6)
      (xref-find-definitions (xref-backend-identifier-at-point (xref-find-backend)))
      (vosk-say "definition %d %s" (line-number-at-pos)
                (buffer-substring-no-properties (line-beginning-position) (line-end-position)))
      (dolist (ref (xref-backend-references (xref-find-backend)
                                            (xref-backend-identifier-at-point (xref-find-backend))))
        (let ((location (xref-item-location ref)))
          (vosk-say "reference %d:%d" (xref-location-line location)
                    (1+ (save-excursion (goto-char (xref-location-marker location)) (current-column))))))
      (eglot-rename "start")
      (vosk-say "renamed %s"
                (mapconcat #'identity
                           (split-string (buffer-substring-no-properties
                                          (point-min) (save-excursion (goto-char (point-min)) (forward-line 3) (point)))
                                         "\n" t)
                           " / "))
      (eglot-shutdown (eglot-current-server)))
  (error (vosk-say "failed %s" (error-message-string failure))))
